/*
 * Compares a converted database with its backup and collects what differs beyond what the
 * conversion was meant to change. Prove builds a Verifier, whose Run goes through the converted
 * tables, the log, the marker, the remaining tables and the schema in turn, all writing to one
 * shared ProofResult. A converted table is first tried by digest, and only if that does not match
 * is it walked row by row. The row walks share Merge, which steps two cursors in rowid order and
 * leaves the judgement of each row to callbacks. A stop request is kept in the result's stopped
 * flag, which the loops and steps look at before going on.
 */
#include "Verification.h"

#include <algorithm>

#include "ConvertedDigests.h"
#include "ExpectedDigests.h"
#include "LoadCheck.h"
#include "RowDigest.h"
#include "RowLoads.h"
#include "TableNames.h"
#include "TableRows.h"
#include "UpdateTriggers.h"
#include "conversion/Catalogue.h"
#include "conversion/LoadUnits.h"
#include "conversion/LogTable.h"
#include "conversion/Preparation.h"

namespace gs::proof {

namespace {

// Column positions are ints, -1 for none; checked before use.
size_t Index(int column) {
    return static_cast<size_t>(column);
}

// How many rows pass between looks at the stop and progress callbacks.
constexpr int64_t kRowsBetweenCalls = 4096;

// Serves a single Run. The connections are borrowed and not closed here, and options and report
// are held by reference, so they must outlive it.
class Verifier {
public:
    Verifier(const ProofSides& sides, Unit unit, const ProofOptions& options, ProofResult& report)
        : m_after(sides.converted),
          m_before(sides.backup),
          m_beforeReader(sides.backupReader),
          m_afterSchema(sides.convertedSchema),
          m_beforeSchema(sides.backupSchema),
          m_unit(unit),
          m_options(options),
          m_report(report),
          m_limit(options.listLimit) {}

    void Run() {
        // Counting costs a pass over the backup's tables, so it is done only when someone is told
        // the total.
        if (m_options.progress) m_total = CountRows();
        for (const ConversionPass& pass : kPasses) {
            if (!m_report.stopped) CheckPassTable(pass);
        }
        if (!m_report.stopped) CheckLog();
        if (!m_report.stopped) CheckMarker();
        if (!m_report.stopped) CheckOtherTables();
        if (!m_report.stopped) CheckSchema();
        if (m_options.progress) m_options.progress(m_report.rowsChecked, m_total);
    }

private:
    // The backup's rows, read ahead on their own thread where a connection of
    // their own allows it; one such cursor at a time.
    RowCursor Before(const std::string& table) const {
        // A RowCursor cannot be moved, so the braces build it directly in the caller's variable.
        // The reader connection is the cursor's until that is destroyed, which leaves m_before
        // free for other queries during the walk.
        if (m_beforeReader != nullptr) return {m_beforeReader, table, m_beforeSchema, true};
        return {m_before, table, m_beforeSchema};
    }
    RowCursor After(const std::string& table) const { return {m_after, table, m_afterSchema}; }

    // The table's expected digest, when the backup's side was digested beforehand.
    const ExpectedTable* ExpectedFor(const std::string& table) const {
        if (m_options.expected == nullptr) return nullptr;
        // An entry that is not decided counts as no digest at all, and its table is compared row
        // by row.
        for (const ExpectedTable& expected : m_options.expected->tables)
            if (expected.decided && SameName(expected.table, table)) return &expected;
        return nullptr;
    }

    // Rows of the backup's tables: what the proof compares, near enough. A
    // table with an expected digest was counted as that was taken.
    int64_t CountRows() const {
        // Rows found only in the converted file are counted when compared but not here, so
        // rowsChecked can end above this total.
        int64_t total = 0;
        for (const std::string& table : TableNames(m_before, m_beforeSchema)) {
            if (const ExpectedTable* expected = ExpectedFor(table)) {
                total += expected->check.rows;
                continue;
            }
            total += CountRowsOf(m_before, m_beforeSchema, table);
        }
        return total;
    }

    // Reports progress and looks at the stop callback; false when the proof is to stop.
    bool Poll() {
        if (m_options.progress) m_options.progress(m_report.rowsChecked, m_total);
        // The flag is only ever set, so a later callback that returns false does not take a stop
        // back.
        if (m_options.stopRequested && m_options.stopRequested()) m_report.stopped = true;
        return !m_report.stopped;
    }

    // Counts a compared row; false when the proof is to stop.
    bool Counted() {
        ++m_report.rowsChecked;
        // Rows 1 to 4095 pass with the remainder test alone; row 4096 is the first to call Poll,
        // row 8192 the next.
        return m_report.rowsChecked % kRowsBetweenCalls != 0 || Poll();
    }

    bool MarkedGram(sqlite3* db, const std::string& schema) const {
        db::Statement select(db, "SELECT SC_LoadUnit FROM " + QuoteName(schema) + "." +
                                     QuoteName(sql::kSettingsTable) + ";");
        bool found = false;
        std::string marker;
        // With several rows the last one read decides. A missing table or column leaves found
        // false, so the side counts as not marked.
        while (select && select.step() == SQLITE_ROW) {
            found = true;
            marker = select.columnText(0);
        }
        return found && marker == kGramMarker;
    }

    void Note(const std::string& table, std::optional<int64_t> rowid, const std::string& what) {
        // Counted even when the list is full: with a limit of 100, 250 differences give a count of
        // 250 and 100 entries. A limit of 0 lists them all.
        ++m_report.differenceCount;
        if (m_limit == 0 || m_report.differences.size() < m_limit)
            m_report.differences.push_back({table, rowid, what});
    }

    // Opens both sides; false (after noting why) when they cannot be compared.
    // A table missing on both sides is no difference.
    bool OpenPair(const std::string& table, RowCursor& before, RowCursor& after,
                  bool& missingInBoth) {
        // A cursor is not ok when its SELECT could not be prepared, and that is taken as the table
        // being absent.
        missingInBoth = !before.ok() && !after.ok();
        if (missingInBoth) return false;
        if (!before.ok() || !after.ok()) {
            Note(table, std::nullopt,
                 std::string("table present only in the ") +
                     (before.ok() ? "backup" : "converted file"));
            return false;
        }
        // Names, number and order must all agree, because the callers use one side's column
        // positions on the other side's cells.
        if (before.columns() != after.columns()) {
            Note(table, std::nullopt, "the columns differ");
            return false;
        }
        return true;
    }

    void NoteChangedColumns(const std::string& table, const RowCursor& before,
                            const RowCursor& after, const std::vector<bool>& skip = {}) {
        // Each changed column is a difference of its own, so a row with three of them adds three.
        // When given, `skip` holds one flag per column.
        for (size_t i = 0; i < before.cells().size(); ++i) {
            if (!skip.empty() && skip[i]) continue;
            if (!(before.cells()[i] == after.cells()[i])) {
                Note(table, before.rowid(),
                     before.columns()[i] + " changed from " + Describe(before.cells()[i]) + " to " +
                         Describe(after.cells()[i]));
            }
        }
    }

    void NoteMissing(const std::string& table, int64_t rowid) {
        Note(table, rowid, "row missing from the converted file");
    }

    // Walks both tables in rowid order. `pair` gets rows present on both sides,
    // `added` rows only in the converted file, `removed` (when given) rows only
    // in the backup, which are otherwise noted.
    void Merge(const std::string& table, RowCursor& before, RowCursor& after,
               const std::function<void()>& pair, const std::function<void()>& added,
               const std::function<void()>& removed = {}) {
        if (!Poll()) return;  // at each table, however small
        // Both cursors must be new, as the walk starts from their first rows. With rowids 1, 2, 4
        // in the backup and 1, 3, 4 in the converted file, 1 is a pair, 2 is removed, 3 is added
        // and 4 is a pair.
        before.Next();
        after.Next();
        while ((!before.atEnd() || !after.atEnd()) && Counted()) {
            // The ends are tested before the rowids because a finished cursor still shows its last
            // one. Tables without rowid are numbered as they are read, so their rows pair up by
            // position.
            if (after.atEnd() || (!before.atEnd() && before.rowid() < after.rowid())) {
                if (removed)
                    removed();
                else
                    NoteMissing(table, before.rowid());
                before.Next();
            } else if (before.atEnd() || after.rowid() < before.rowid()) {
                added();
                after.Next();
            } else {
                pair();
                before.Next();
                after.Next();
            }
        }
        // A failed read looks like an end to the loop, so the other side's remaining rows were
        // already reported as unmatched; this note gives the cause.
        for (const RowCursor* side : {&before, &after}) {
            if (side->failed()) Note(table, std::nullopt, "reading stopped: " + side->error());
        }
    }

    // Every row both sides have must be identical; `added` is told of each
    // row only the converted side has, `removed` as Merge. Records the
    // table's counts.
    void MergeUnchanged(const std::string& table, RowCursor& before, RowCursor& after,
                        const std::function<void()>& added,
                        const std::function<void()>& removed = {}) {
        // Counts pairs only; rows found on one side are left to the callbacks.
        TableCheck check{table};
        Merge(
            table, before, after,
            [&] {
                ++check.rows;
                // Stands for a row the conversion had no reason to touch. A difference found in it
                // is reported through Note and does not lower this count.
                ++check.unchanged;
                NoteChangedColumns(table, before, after);
            },
            added, removed);
        m_report.tables.push_back(check);
    }

    // The converted table read once into a digest, now or beforehand; true
    // when it is what the backup's digest says it must be. Otherwise the
    // table is compared row by row, which names what differs.
    bool MatchesDigest(const std::string& table) {
        const ExpectedTable* expected = ExpectedFor(table);
        if (expected == nullptr) return false;
        // Kept so that a failed attempt can be taken out of the count again.
        const int64_t checkedBefore = m_report.rowsChecked;
        bool matches = false;
        if (const ConvertedTable* converted = ConvertedFor(table)) {
            // An entry that could not be read fails here and leads straight to the row comparison,
            // without a second attempt at a digest.
            matches = converted->read && converted->columns == expected->columns &&
                      converted->digest == expected->digest;
            // The rows were read beforehand, so they are added in one go, without Counted and its
            // callbacks.
            if (matches) m_report.rowsChecked += converted->digest.rows();
        } else {
            RowCursor after = After(table);
            // Nothing is noted here: the caller then opens both sides, and OpenPair names the
            // reason.
            if (!after.ok() || after.columns() != expected->columns) return false;
            // Takes the key that came with the expected digests, so that both sides are digested
            // under the same one. ExpectedFor found an entry, so m_options.expected is not null.
            RowDigest digest(m_options.expected->key);
            const bool read = ReadRowsInto(after, digest, [this] { return Counted(); });
            // False here does not mean a mismatch, so callers must look at the stopped flag before
            // they start a row comparison.
            if (m_report.stopped) return false;
            matches = read && digest == expected->digest;
        }
        if (!matches) {
            // With 10000 rows checked before and 5000 read for the digest, the count falls from
            // 15000 back to 10000, and the row walk then adds the table's rows anew.
            m_report.rowsChecked = checkedBefore;  // the rows are compared again, one by one
            return false;
        }
        // The counts come from the backup's side, since no row was compared here to count them.
        m_report.tables.push_back(expected->check);
        ++m_report.tablesByDigest;
        return true;
    }

    const ConvertedTable* ConvertedFor(const std::string& table) const {
        if (m_options.converted == nullptr) return nullptr;
        for (const ConvertedTable& converted : m_options.converted->tables)
            if (SameName(converted.table, table)) return &converted;
        return nullptr;
    }

    // Proves one converted table. Rows in which no load converts must be identical; in the others
    // the load columns are checked load by load and the remaining columns must be identical.
    void CheckPassTable(const ConversionPass& pass) {
        const std::string table = pass.table;
        if (MatchesDigest(table) || m_report.stopped) return;
        RowCursor before = Before(table), after = After(table);
        bool missingInBoth = false;
        if (!OpenPair(table, before, after, missingInBoth)) return;
        // Queries through m_before, because the `before` cursor may be reading ahead on the other
        // connection, which is then its alone.
        RowLoads rowLoads(m_before, pass, m_beforeSchema, before, m_unit);
        const std::vector<RowLoads::Load>& loads = rowLoads.loads();

        TableCheck check{table};
        Merge(
            table, before, after,
            [&] {
                const int64_t rowid = before.rowid();
                // Decided from the backup's row, before any() is asked. The flags run parallel to
                // `loads`: converts[i] belongs to loads[i].
                const std::vector<char>& converts = rowLoads.For(before);
                ++check.rows;
                if (!rowLoads.any()) {
                    ++check.unchanged;
                    NoteChangedColumns(table, before, after);
                    return;
                }
                ++check.converted;
                // Load columns are left out here, since a converted load is expected to differ;
                // the loop below judges them.
                NoteChangedColumns(table, before, after, rowLoads.isLoad());
                for (size_t i = 0; i < loads.size(); ++i) {
                    const RowLoads::Load& load = loads[i];
                    const Cell& old = before.cells()[Index(load.column)];
                    const Cell& now = after.cells()[Index(load.column)];
                    const std::string& name = before.columns()[Index(load.column)];
                    if (!converts[i]) {
                        // Another load of the row converted; this one stays as stored.
                        if (!(old == now))
                            Note(table, rowid,
                                 name + " changed from " + Describe(old) + " to " + Describe(now) +
                                     ", expected it left as stored");
                        continue;
                    }
                    // The count comes from the backup's row and the affinity from the converted
                    // column, because affinity shapes what SQLite stores: a REAL column keeps an
                    // integer 5 as 5.0. An empty answer means the load is as expected.
                    const std::string problem = CheckConvertedLoad(
                        load.kind, old, now, RowLoads::CountOf(load, before), m_unit,
                        AffinityOf(after.declaredTypes()[Index(load.column)]));
                    if (!problem.empty()) Note(table, rowid, name + " " + problem);
                }
            },
            [&] { Note(table, after.rowid(), "row not in the backup"); });
        m_report.tables.push_back(check);
    }

    // The log must hold the backup's rows unchanged plus exactly one new row, whose description,
    // owner and ID are then checked.
    void CheckLog() {
        const std::string table = sql::kLogTable;
        RowCursor before = Before(table), after = After(table);
        bool missingInBoth = false;
        if (!OpenPair(table, before, after, missingInBoth)) {
            // Unlike other tables, a log missing on both sides is a difference. One missing on a
            // single side was already noted by OpenPair.
            if (missingInBoth)
                Note(table, std::nullopt, "no Log table, so no record of the conversion");
            return;
        }
        // These positions hold for the converted side too, as OpenPair found the columns equal. A
        // column that is absent gives -1.
        const int idColumn = before.ColumnIndex("ID");
        const int ownerColumn = before.ColumnIndex("OwnerName");
        const int descriptionColumn = before.ColumnIndex("ActionDescription");
        // Copies, because the cursor overwrites its cells when it moves to the next row.
        std::vector<std::pair<int64_t, std::vector<Cell>>> added;
        MergeUnchanged(table, before, after,
                       [&] { added.emplace_back(after.rowid(), after.cells()); });

        if (added.size() != 1) {
            Note(table, std::nullopt,
                 std::to_string(added.size()) + " new rows, expected exactly one");
            return;
        }
        const int64_t rowid = added.front().first;
        const std::vector<Cell>& cells = added.front().second;
        // The record's words are shared with the conversion (a text, not its
        // code path); the proof checks they landed, in one new row, numbered right.
        const std::string expected = LogDescription(m_unit);
        bool ok = true;
        const auto expect = [&](int column, const Cell& wanted, const char* name) {
            // A column the table lacks is passed over, so a log without ID or OwnerName can still
            // pass; the description column is required just below.
            if (column < 0 || cells[Index(column)] == wanted) return;
            ok = false;
            Note(table, rowid,
                 std::string("new row's ") + name + " is " + Describe(cells[Index(column)]) +
                     ", expected " + Describe(wanted));
        };
        if (descriptionColumn < 0) {
            ok = false;
            Note(table, rowid, "no ActionDescription column");
        }
        expect(descriptionColumn, Cell{SQLITE_TEXT, 0, 0.0, expected}, "ActionDescription");
        expect(ownerColumn, Cell{SQLITE_TEXT, 0, 0.0, kLogProductName}, "OwnerName");
        // Numbered as the conversion numbers it: one more than the largest ID.
        const int64_t nextId =
            int64_t{db::QueryLastInt(
                m_before, "SELECT MAX(ID) FROM " + QuoteName(m_beforeSchema) + ".Log;", -1)} +
            1;
        // The largest ID is asked of the backup because the converted log already contains the new
        // row: 41 there makes 42 the expected number.
        expect(idColumn, Cell{SQLITE_INTEGER, nextId, 0.0, {}}, "ID");
        // True only when the description column exists and each value checked above matched.
        m_report.logRowFound = ok;
    }

    // The converted file must carry the marker and the backup must not. Beyond that, the settings
    // table may gain one row, the one with the marker.
    void CheckMarker() {
        m_report.markerFound = MarkedGram(m_after, m_afterSchema);
        if (!m_report.markerFound)
            Note(sql::kSettingsTable, std::nullopt, "the converted file is not marked \"gram\"");
        if (MarkedGram(m_before, m_beforeSchema))
            Note(sql::kSettingsTable, std::nullopt, "the backup is itself marked \"gram\"");

        RowCursor before = Before(sql::kSettingsTable), after = After(sql::kSettingsTable);
        if (!after.ok()) return;  // noted above
        const int unitColumn = after.ColumnIndex("SC_LoadUnit");
        int added = 0;
        const auto checkAdded = [&] {
            ++added;
            const bool gram = unitColumn >= 0 && after.cells()[Index(unitColumn)] ==
                                                     Cell{SQLITE_TEXT, 0, 0.0, kGramMarker};
            // The first new row passes if it holds the marker. A second is noted even when it
            // holds the marker too.
            if (!gram || added > 1) Note(sql::kSettingsTable, after.rowid(), "unexpected new row");
        };
        if (!before.ok()) {
            // The conversion created the table; it holds the marker alone.
            while (after.Next()) checkAdded();
            return;
        }
        if (before.columns() != after.columns()) {
            Note(sql::kSettingsTable, std::nullopt, "the columns differ");
            return;
        }
        // Existing rows are compared in all columns, the unit included, so a marker written into
        // an old row is noted as a change. Merge is called directly, and the table gets no entry
        // in m_report.tables.
        Merge(
            sql::kSettingsTable, before, after,
            [&] { NoteChangedColumns(sql::kSettingsTable, before, after); }, checkAdded);
    }

    // Every other table is as in the backup, but for new rows in a table the
    // backup's own update triggers fill: the conversion's updates put them
    // there. Rows gone from such a table that has a cleanup trigger are the
    // conversion's doing too, as long as rows were added to set it off.
    void CheckOtherTables() {
        std::vector<std::string> names = TableNames(m_before, m_beforeSchema);
        // Adds the tables found only in the converted file, so that they reach OpenPair and are
        // noted as well.
        for (const std::string& name : TableNames(m_after, m_afterSchema)) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        // Taken from the backup, whose triggers are the ones in place before the conversion, so a
        // trigger that appears only in the converted file excuses no rows.
        const std::vector<TriggerFilledTable> filled =
            TablesFilledOnUpdate(m_before, m_beforeSchema);
        for (const std::string& table : names) {
            if (m_report.stopped) return;
            if (IsConversionTable(table)) continue;
            RowCursor before = Before(table), after = After(table);
            bool missingInBoth = false;
            if (!OpenPair(table, before, after, missingInBoth)) continue;
            const auto entry =
                std::find_if(filled.begin(), filled.end(),
                             [&](const TriggerFilledTable& f) { return SameName(f.table, table); });
            const bool triggerFilled = entry != filled.end();
            const auto added = [&] {
                if (triggerFilled)
                    ++m_report.triggerRows[table];
                else
                    Note(table, after.rowid(), "row not in the backup");
            };
            // Without a cleanup trigger nothing explains a missing row, so Merge notes each one as
            // it meets it.
            if (!triggerFilled || entry->cleanupTriggers.empty()) {
                MergeUnchanged(table, before, after, added);
                continue;
            }
            // Held back until the walk is over, since only then is it known whether rows were
            // added. With 3 added and 2 gone, both numbers are recorded and nothing is noted; with
            // none added, the 2 become differences.
            std::vector<int64_t> removed;
            MergeUnchanged(table, before, after, added, [&] { removed.push_back(before.rowid()); });
            if (removed.empty()) continue;
            // Asks with count because operator[] would create an entry of 0 rows, which
            // TriggerSentences would then report.
            if (m_report.triggerRows.count(table) > 0) {
                m_report.triggerRemovedRows[table] = static_cast<int64_t>(removed.size());
                continue;
            }
            for (const int64_t rowid : removed) NoteMissing(table, rowid);
        }
    }

    // Tables, indexes, views and triggers, apart from the marker table the
    // conversion may create.
    void CheckSchema() {
        // Turns each schema entry into one line of type, name, table and SQL text, so that a
        // change in any of them makes the line differ.
        const auto read = [](sqlite3* db, const std::string& schema) {
            std::vector<std::string> entries;
            // Filtering on tbl_name also leaves out indexes and triggers on the marker table. LIKE
            // without wildcards is an equality test that ignores ASCII case.
            db::Statement select(db, "SELECT type, name, tbl_name, sql FROM " + QuoteName(schema) +
                                         ".sqlite_master WHERE tbl_name NOT LIKE 'QelDBSettings' "
                                         "ORDER BY type, name;");
            while (select && select.step() == SQLITE_ROW) {
                entries.push_back(select.columnText(0) + " " + select.columnText(1) + " on " +
                                  select.columnText(2) + ": " + select.columnText(3));
            }
            return entries;
        };
        const std::vector<std::string> before = read(m_before, m_beforeSchema),
                                       after = read(m_after, m_afterSchema);
        // An entry whose SQL changed shows up twice, here with its old text and in the loop below
        // with its new one.
        for (const std::string& entry : before) {
            if (std::find(after.begin(), after.end(), entry) == after.end())
                Note("sqlite_master", std::nullopt,
                     "missing or changed in the converted file: " + entry);
        }
        for (const std::string& entry : after) {
            if (std::find(before.begin(), before.end(), entry) == before.end())
                Note("sqlite_master", std::nullopt, "new in the converted file: " + entry);
        }
    }

    sqlite3* m_after;
    sqlite3* m_before;
    // Null when the backup has no second connection; its rows are then read through m_before
    // without a thread.
    sqlite3* m_beforeReader;
    std::string m_afterSchema;
    std::string m_beforeSchema;
    Unit m_unit;
    const ProofOptions& m_options;
    ProofResult& m_report;
    size_t m_limit;
    // Stays 0 when there is no progress callback.
    int64_t m_total = 0;
};

}  // namespace

std::string Difference::Sentence() const {
    std::string text = table;
    // A difference in row 7 of Log starts with "Log rowid 7: ", one about the whole table with
    // "Log: ".
    if (rowid) text += " rowid " + std::to_string(*rowid);
    return text + ": " + what;
}

std::vector<std::string> ProofResult::Sentences() const {
    std::vector<std::string> sentences;
    // Covers the listed differences, which the limit may have kept below differenceCount.
    for (const Difference& d : differences) sentences.push_back(d.Sentence());
    return sentences;
}

std::vector<std::string> ProofResult::TriggerSentences() const {
    std::vector<std::string> sentences;
    const auto count = [](int64_t rows, const char* kind) {
        return std::to_string(rows) + kind + (rows == 1 ? " row" : " rows");
    };
    // Going through triggerRows alone reaches the removals too, as CheckOtherTables records those
    // only for a table that has added rows.
    for (const auto& [table, rows] : triggerRows) {
        // For a table named T with 3 rows added and 1 removed the sentence is "T: 3 rows added and
        // 1 old row removed by the database's own triggers".
        std::string sentence = table + ": " + count(rows, "") + " added";
        const auto removed = triggerRemovedRows.find(table);
        if (removed != triggerRemovedRows.end())
            sentence += " and " + count(removed->second, " old") + " removed";
        sentences.push_back(sentence + " by the database's own triggers");
    }
    return sentences;
}

ProofResult Prove(const ProofSides& sides, Unit unit, const ProofOptions& options) {
    ProofResult result;
    // The verifier lasts for this statement only, so its references to options and result cannot
    // outlive them. A stopped proof returns what it had found until then, with stopped set.
    Verifier(sides, unit, options, result).Run();
    return result;
}

}  // namespace gs::proof
