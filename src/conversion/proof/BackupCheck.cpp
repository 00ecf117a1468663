/*
 * Decides whether one database file is the state another was converted from, going through a chain
 * of tests that ends at the first failure. CheckBackup first makes sure the file has a readable
 * schema and the needed tables and is not converted, since CompareLogs relies on a Log being
 * there. CompareLogs then walks both Logs in step, and its result, with unit and logDecides filled
 * in, is what a passing check returns. IntegrityProblem can take long, so it alone listens for a
 * stop request.
 */
#include "BackupCheck.h"

#include <optional>

#include "TableNames.h"
#include "TableRows.h"
#include "conversion/Catalogue.h"
#include "conversion/LoadUnits.h"
#include "conversion/LogTable.h"
#include "conversion/PassTable.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"

namespace gs::proof {

namespace {

using Verdict = BackupCheck::Verdict;

BackupCheck Verdicted(Verdict verdict, std::string reason) {
    BackupCheck check;
    check.verdict = verdict;
    check.reason = std::move(reason);
    return check;
}

// A statement that cannot be prepared, bound or stepped counts as no such table.
bool HasTable(sqlite3* db, const char* table) {
    db::Statement find(db, sql::kFindTableOrView);
    return find && find.bindText(1, table) && find.step() == SQLITE_ROW;
}

// Polled by the engine while a long statement runs: non-zero interrupts it.
int StopPoll(void* stop) {
    // The pointer is the address of IntegrityProblem's own parameter, so it holds only while that
    // function runs.
    return (*static_cast<std::function<bool()>*>(stop))() ? 1 : 0;
}

// The database's Log must hold every Log row of the backup unchanged (rows
// deleted since aside), and its first row after the backup's last must be
// the conversion's: the conversion wrote it right after it made the backup,
// under one lock. Another database's Log differs in its rows, or goes on
// with something else.
BackupCheck CompareLogs(sqlite3* database, sqlite3* backup) {
    RowCursor before(backup, sql::kLogTable), after(database, sql::kLogTable);
    if (!before.ok() || !after.ok())
        return Verdicted(Verdict::Unsound, "could not be compared with the database's Log");
    if (before.columns() != after.columns())
        return Verdicted(Verdict::Foreign,
                         "is not this database's backup: its Log has other columns");
    BackupCheck check;
    check.verdict = Verdict::Belongs;
    std::optional<int64_t> last;
    // The loop below compares against the current row of this side, so it must stand on a row
    // before the first backup row is read.
    after.Next();
    while (before.Next()) {
        // A merge by rowid, which needs both sides in ascending order. Example: backup rows 1, 2,
        // 4 and database rows 1, 4, 5: row 1 is compared, row 2 has no partner and passes as
        // deleted, row 4 is compared, and row 5 is left to be the conversion's.
        last = before.rowid();
        while (!after.atEnd() && after.rowid() < before.rowid()) after.Next();
        if (!after.atEnd() && after.rowid() == before.rowid() && !(after.cells() == before.cells()))
            return Verdicted(Verdict::Foreign, "is not this database's backup: Log row " +
                                                   std::to_string(before.rowid()) + " differs");
    }
    // With an empty backup Log, last stays unset and nothing is skipped below, so the database's
    // very first Log row must be the conversion's.
    check.logDecides = last.has_value();
    while (last && !after.atEnd() && after.rowid() <= *last) after.Next();
    // A read error can end the loops above just as the end of the table does, so it is ruled out
    // before the position reached is given a meaning.
    if (before.failed() || after.failed())
        return Verdicted(Verdict::Unsound, "could not be compared with the database's Log (" +
                                               (before.failed() ? before.error() : after.error()) +
                                               ")");
    const int owner = after.ColumnIndex("OwnerName"),
              description = after.ColumnIndex("ActionDescription");
    // Compares the whole cell, storage class included, so the same characters stored as a blob do
    // not match. A column that is absent has a negative index and matches nothing.
    const auto says = [&](int column, const std::string& text) {
        return column >= 0 &&
               after.cells()[static_cast<size_t>(column)] == Cell{SQLITE_TEXT, 0, 0.0, text};
    };
    if (!after.atEnd() && says(owner, kLogProductName)) {
        // The row names its unit only within its description, so the text for each unit is tried
        // and the one that matches tells which it was.
        for (const Unit unit : {Unit::Kilograms, Unit::Pounds}) {
            if (!says(description, LogDescription(unit))) continue;
            check.unit = unit;
            return check;
        }
    }
    return Verdicted(Verdict::Foreign,
                     "is not this database's backup: the database's Log does not go on from the "
                     "backup's with the conversion's row");
}

std::string IntegrityProblem(sqlite3* backup, std::function<bool()> stopRequested) {
    // The engine calls StopPoll about every 10000 of its virtual machine instructions.
    if (stopRequested) sqlite3_progress_handler(backup, 10000, &StopPoll, &stopRequested);
    std::string problem;
    {
        // The argument 1 ends the check at the first problem, which is enough for a verdict. The
        // block closes the statement before the handler is taken off.
        db::Statement check(backup, "PRAGMA integrity_check(1);");
        const int rc = check ? check.step() : SQLITE_ERROR;
        if (rc != SQLITE_ROW)
            problem = check.error().empty() ? "the integrity check did not run" : check.error();
        else if (check.columnText(0) != "ok")
            problem = check.columnText(0);
    }
    // Must run before returning: the connection outlives stopRequested, and a handler left behind
    // would call a destroyed object.
    if (stopRequested) sqlite3_progress_handler(backup, 0, nullptr, nullptr);
    // An interrupted check has left an error text in problem; asking again replaces it with the
    // agreed word "stopped".
    if (stopRequested && stopRequested()) return "stopped";
    return problem;
}

}  // namespace

BackupCheck CheckBackup(sqlite3* database, sqlite3* backup,
                        const std::function<bool()>& stopRequested) {
    {
        // SQLite opens a file without reading it, so this first real read is what finds out that
        // it is no database.
        db::Statement schema(backup, "SELECT count(*) FROM sqlite_master;");
        if (!schema || schema.step() != SQLITE_ROW)
            return Verdicted(Verdict::Unsound, "is not a sound database (" + schema.error() + ")");
    }
    if (!HasTable(backup, sql::kLogTable))
        return Verdicted(Verdict::Unsound, "is not a QEL client database: it has no Log table");
    for (const char* table : kConvertedTables) {
        if (HasTable(database, table) && !HasTable(backup, table))
            return Verdicted(
                Verdict::Unsound,
                std::string("is not a QEL client database: it has no ") + table + " table");
    }
    // Tested before the Logs, so that a converted file is named as such whatever its Log holds.
    if (IsAlreadyConverted(backup))
        return Verdicted(Verdict::Converted,
                         "is itself converted (marked \"gram\"), so it is not the database as it "
                         "was before its conversion");
    BackupCheck check = CompareLogs(database, backup);
    if (check.verdict != Verdict::Belongs) return check;
    if (const std::string problem = IntegrityProblem(backup, stopRequested); !problem.empty())
        return Verdicted(Verdict::Unsound, "is not a sound database (" + problem + ")");
    return check;
}

}  // namespace gs::proof
