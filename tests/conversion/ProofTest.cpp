/*
 * Checks the proof that a converted database holds what its backup should have become. The fixture
 * writes a sample, copies it as the backup and converts the original in pounds; the tests then
 * hand both to Prove, on two connections or on one with the backup attached, with or without
 * digests computed beforehand. Other tests alter a copy of the converted file and expect a
 * sentence naming the place, or compare the digest, load and trigger helpers with known values.
 * The backup has to be copied before the conversion runs, and digests being compared have to share
 * one key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/PassTable.h"
#include "conversion/proof/ConvertedDigests.h"
#include "conversion/proof/ExpectedDigests.h"
#include "conversion/proof/LoadCheck.h"
#include "conversion/proof/RowDigest.h"
#include "conversion/proof/TableRows.h"
#include "conversion/proof/UpdateTriggers.h"
#include "conversion/proof/Verification.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"
#include "support/SampleFixture.h"

namespace {

using gs::proof::ProofResult;
using gs::proof::Prove;

// URIs allowed, for ATTACH 'file:...?mode=ro'.
gs::db::UniqueConnection Open(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    // Without SQLITE_OPEN_URI SQLite would take the 'file:' text of a later ATTACH as a plain file
    // name. The check below is an EXPECT because ASSERT can only be used in functions returning
    // void.
    gs::db::UniqueConnection db = gs::db::OpenConnection(path, flags | SQLITE_OPEN_URI);
    EXPECT_TRUE(db) << path;
    return db;
}

// `path` attached read-only under `schema`.
std::string AttachReadOnly(const std::string& path, const std::string& schema) {
    std::string uri = path;
    // SQLite URIs separate folders with forward slashes, so Windows separators are turned round
    // first. Nothing else is escaped: the path must hold no quote, '?', '#' or '%', each of which
    // means something in the SQL string or in the URI.
    for (char& c : uri) {
        if (c == '\\') c = '/';
    }
    // mode=ro applies to the attached file alone, so a connection opened for writing can still
    // alter its main database.
    return "ATTACH 'file:" + uri + "?mode=ro' AS " + schema + ";";
}

// Returns void so that ASSERT can be used. A failed ASSERT leaves only this helper, and the
// calling test runs on to its next line with the failure recorded.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    // After success error is still null, and sqlite3_free does nothing with null.
    sqlite3_free(error);
}

// The backup's rows, as a conversion in pounds leaves them, converted beside it.
class ProofFixture : public testing::Test {
protected:
    // The order matters: the copy has to be taken between writing the sample and converting it, or
    // the backup would hold converted loads. When the last ASSERT fails, gtest skips the test
    // body, so no test proves a half converted file.
    void SetUp() override {
        path = dir.File("qel.s3db");
        backup = dir.File("backup.s3db");
        testsupport::WriteSample(path, 400, gs::Unit::Pounds, true, 7);
        std::filesystem::copy_file(path, backup);
        const testsupport::RunResult run =
            testsupport::RunConversion(path, {.unit = gs::Unit::Pounds});
        ASSERT_EQ(run.outcome, ConversionOutcome::Completed) << run.failureReason;
    }

    ProofResult ProveFiles(const std::string& converted) { return ProveFiles(converted, backup); }
    // Both connections are closed when this returns, so callers work with the result alone.
    ProofResult ProveFiles(const std::string& converted, const std::string& backupPath) {
        gs::db::UniqueConnection after = Open(converted, SQLITE_OPEN_READONLY);
        gs::db::UniqueConnection before = Open(backupPath, SQLITE_OPEN_READONLY);
        return Prove({after.get(), before.get()}, gs::Unit::Pounds);
    }
    // The converted tables against digests of the backup. `readFirst`: as
    // the session proves, the converted tables read into digests before the
    // backup's are at hand; otherwise each read in its turn.
    ProofResult ProveByDigests(const std::string& converted, bool readFirst,
                               gs::Unit unit = gs::Unit::Pounds) {
        // One key serves both the digests of the converted tables and those expected from the
        // backup; they can be compared only because they share it.
        const gs::proof::DigestKey key = gs::proof::DigestKey::Random();
        gs::db::UniqueConnection after = Open(converted, SQLITE_OPEN_READONLY);
        gs::proof::ConvertedDigests read;
        if (readFirst)
            read = gs::proof::DigestConvertedTables(after.get(), key, [] { return true; });
        // The backup is read by path here and its values taken as converted in `unit`; a unit
        // other than the conversion's therefore yields digests the converted tables do not match.
        const gs::proof::ExpectedDigests expected =
            gs::proof::DigestExpectedTables(backup, unit, key);
        gs::db::UniqueConnection before = Open(backup, SQLITE_OPEN_READONLY);
        gs::proof::ProofOptions options;
        // The options keep pointers to these locals, so `expected` and `read` have to live until
        // Prove returns. When readFirst is false, `converted` stays unset and Prove reads the
        // converted tables itself.
        options.expected = &expected;
        if (readFirst) options.converted = &read;
        return Prove({after.get(), before.get()}, unit, options);
    }

    static std::string Sentences(const ProofResult& result) {
        std::string text;
        for (const std::string& sentence : result.Sentences()) text += sentence + "\n";
        return text;
    }

    // gtest builds a new fixture object for each test, so a test may rewrite its database without
    // touching what another one sees.
    testsupport::TempDir dir;
    std::string path;
    std::string backup;
};

TEST_F(ProofFixture, AConvertedFileProvesOnTwoConnectionsAndWithTheBackupAttached) {
    const ProofResult separate = ProveFiles(path);
    EXPECT_TRUE(separate.ok()) << Sentences(separate);
    EXPECT_TRUE(separate.logRowFound);
    EXPECT_TRUE(separate.markerFound);
    // A proof over tables in which nothing was converted would pass as well; the sum shows that
    // the sample really gave the conversion work.
    int64_t converted = 0;
    for (const auto& table : separate.tables) converted += table.converted;
    EXPECT_GT(converted, 100);

    gs::db::UniqueConnection db = Open(path);
    Exec(db.get(), AttachReadOnly(backup, "before_conversion"));
    // Fatal on purpose: had this DELETE gone through, the backup would have lost its Log rows and
    // the proof below would compare against a changed file.
    ASSERT_FALSE(gs::db::Exec(db.get(), "DELETE FROM before_conversion.Log;"))
        << "attached read-only";
    // The same connection is passed for both sides, and only the schema names tell converted rows
    // from backup rows.
    const ProofResult attached =
        Prove({db.get(), db.get(), "main", "before_conversion"}, gs::Unit::Pounds);
    EXPECT_TRUE(attached.ok()) << Sentences(attached);
    EXPECT_EQ(attached.rowsChecked, separate.rowsChecked);

    // The wrong unit is seen through the attachment too.
    EXPECT_FALSE(
        Prove({db.get(), db.get(), "main", "before_conversion"}, gs::Unit::Kilograms).ok());
}

// The converted tables matched against the backup's digests count what the
// row-by-row comparison counts; digests of the wrong unit match nothing, and
// the comparison row by row then says why.
TEST_F(ProofFixture, DigestsOfTheBackupProveWhatTheRowByRowComparisonProves) {
    // No expected digests are passed here, so this result is the plain comparison that the digest
    // runs below have to reproduce count for count.
    const ProofResult rowByRow = ProveFiles(path);
    EXPECT_EQ(rowByRow.tablesByDigest, 0);
    gs::db::UniqueConnection after = Open(path, SQLITE_OPEN_READONLY);
    gs::db::UniqueConnection before = Open(backup, SQLITE_OPEN_READONLY);
    // Rows read when the unit is wrong and no digest is involved. It is the yardstick for the last
    // check in the loop: after a digest fails to match, the table is read again row by row, and
    // those rows may enter the count only once.
    const int64_t wrongUnitRows =
        Prove({after.get(), before.get()}, gs::Unit::Kilograms).rowsChecked;
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "converted tables read first" : "each read in its turn");
        const ProofResult byDigests = ProveByDigests(path, readFirst);
        ASSERT_TRUE(byDigests.ok()) << Sentences(byDigests);
        EXPECT_EQ(byDigests.tablesByDigest, 6);
        // Fatal because the loop below indexes both lists with the same i.
        ASSERT_EQ(byDigests.tables.size(), rowByRow.tables.size());
        for (size_t i = 0; i < rowByRow.tables.size(); ++i) {
            SCOPED_TRACE(rowByRow.tables[i].table);
            EXPECT_EQ(byDigests.tables[i].table, rowByRow.tables[i].table);
            EXPECT_EQ(byDigests.tables[i].rows, rowByRow.tables[i].rows);
            EXPECT_EQ(byDigests.tables[i].converted, rowByRow.tables[i].converted);
            EXPECT_EQ(byDigests.tables[i].unchanged, rowByRow.tables[i].unchanged);
        }
        EXPECT_EQ(byDigests.rowsChecked, rowByRow.rowsChecked);

        // The file was converted in pounds, so digests expected for kilograms match no table and
        // tablesByDigest stays 0. The differences then have to come from the row by row comparison
        // that follows.
        const ProofResult wrongUnit = ProveByDigests(path, readFirst, gs::Unit::Kilograms);
        EXPECT_FALSE(wrongUnit.ok());
        EXPECT_EQ(wrongUnit.tablesByDigest, 0);
        EXPECT_GT(wrongUnit.differenceCount, 100);
        // A table read for its digest in vain is not counted twice.
        EXPECT_EQ(wrongUnit.rowsChecked, wrongUnitRows);
    }
}

// The converted tables read into digests as the session reads them, by a
// scan SQLite digests itself, hold what a cursor reading each row holds; a
// stop ends the reading where it is asked, and the connection is left with
// no function of the reading's; a table without rowid is read by the cursor.
TEST_F(ProofFixture, ConvertedDigestsAreTheRowsAsACursorReadsThemAndStopWhenAsked) {
    const gs::proof::DigestKey key = gs::proof::DigestKey::Random();
    // Builds a second digest of each table through a RowCursor under the same key and expects it
    // to equal the one already read. Being a lambda, it is left by a failed ASSERT without ending
    // the test around it.
    const auto expectSameAsCursor = [&key](sqlite3* db, const gs::proof::ConvertedDigests& read) {
        ASSERT_EQ(read.tables.size(), gs::kPasses.size());
        for (const gs::proof::ConvertedTable& table : read.tables) {
            SCOPED_TRACE(table.table);
            gs::proof::RowCursor cursor(db, table.table);
            gs::proof::RowDigest expected(key);
            ASSERT_TRUE(gs::proof::ReadRowsInto(cursor, expected, [] { return true; }));
            EXPECT_TRUE(table.read);
            EXPECT_EQ(table.columns, cursor.columns());
            // Two digests of no rows would be equal too, so an empty table would prove nothing
            // here.
            EXPECT_GT(expected.rows(), 0);
            EXPECT_TRUE(table.digest == expected);
        }
    };
    {
        gs::db::UniqueConnection db = Open(path, SQLITE_OPEN_READONLY);
        const gs::proof::ConvertedDigests read =
            gs::proof::DigestConvertedTables(db.get(), key, [] { return true; });
        EXPECT_FALSE(read.stopped);
        expectSameAsCursor(db.get(), read);

        // The callback allows 49 calls and refuses the 50th. A count of exactly 50 shows that the
        // reading did not ask again after the refusal, and the first table must then not be marked
        // as read.
        int64_t counted = 0;
        const gs::proof::ConvertedDigests stopped =
            gs::proof::DigestConvertedTables(db.get(), key, [&counted] { return ++counted < 50; });
        EXPECT_TRUE(stopped.stopped);
        EXPECT_EQ(counted, 50);
        EXPECT_FALSE(stopped.tables.front().read);
        // Only prepared: a function left behind would point into the reading's frame.
        const gs::db::Statement call(db.get(), "SELECT gramshift_row_digest(1);");
        // The statement must fail to prepare, which shows that the name is no longer known to this
        // connection.
        EXPECT_FALSE(call) << "the reading's function outlived it";
    }

    // The same rows in a table without rowid, ordered as its key orders them.
    gs::db::UniqueConnection db = Open(path);
    // The table of the last pass is rebuilt under its own name, so that DigestConvertedTables
    // still finds it while it no longer has a rowid.
    const std::string table(gs::kPasses.back().table);
    gs::proof::RowCursor original(db.get(), table);
    std::string columns;
    // Each name is preceded by a comma, so the same text can follow both the key column in CREATE
    // TABLE and rowid in the SELECT. The columns get no declared type, and SQLite then stores the
    // copied values without converting them.
    for (const std::string& column : original.columns()) columns += ", " + gs::QuoteName(column);
    // The old rowid becomes the key k, which keeps the rows in their former order. The drop has to
    // come before the rename, since two tables cannot share a name.
    Exec(db.get(), "CREATE TABLE kept (k INTEGER PRIMARY KEY" + columns +
                       ") WITHOUT ROWID; INSERT INTO kept SELECT rowid" + columns + " FROM \"" +
                       table + "\"; DROP TABLE \"" + table + "\"; ALTER TABLE kept RENAME TO \"" +
                       table + "\";");
    const gs::proof::ConvertedDigests read =
        gs::proof::DigestConvertedTables(db.get(), key, [] { return true; });
    expectSameAsCursor(db.get(), read);
}

// Every byte of a value, its type and its place in the row count: a change in
// any of them changes the digest, whatever the length (words are hashed in
// pairs where two fit).
TEST(RowDigest, EveryByteTypeAndPlaceCounts) {
    using gs::proof::Cell;
    using gs::proof::RowDigest;
    const gs::proof::DigestKey key = gs::proof::DigestKey::Random();
    // Digests a table of one row. Every comparison below starts from a fresh digest under the same
    // key, so a difference can only come from the rowid or the cells.
    const auto digest = [&key](int64_t rowid, const std::vector<Cell>& cells) {
        RowDigest d(key);
        d.AddRow(rowid, cells);
        return d;
    };
    // Sizes 0 to 40 take in the empty value, whole eight-byte words up to five of them, and every
    // partly filled last word between.
    for (size_t size = 0; size <= 40; ++size) {
        SCOPED_TRACE(size);
        Cell blob{SQLITE_BLOB, 0, 0.0, std::string(size, '\0')};
        // In this range no byte is zero and no two are alike: byte 0 is 1, byte 1 is 38, byte 7 is
        // 260, which wraps to 4. A byte skipped or swapped with another would therefore show.
        for (size_t i = 0; i < size; ++i) blob.bytes[i] = static_cast<char>(i * 37 + 1);
        const RowDigest original = digest(1, {blob});
        EXPECT_TRUE(digest(1, {blob}) == original);
        for (size_t i = 0; i < size; ++i) {
            Cell changed = blob;
            // Flips a single bit, the smallest change a byte can have.
            changed.bytes[i] = static_cast<char>(changed.bytes[i] ^ 0x40);
            EXPECT_FALSE(digest(1, {changed}) == original) << "byte " << i;
        }
        Cell longer = blob;
        // A zero byte added at the end looks like the padding of a last word, so only a digest
        // that also takes in the length can tell the two apart.
        longer.bytes.push_back('\0');
        EXPECT_FALSE(digest(1, {longer}) == original);
        Cell text = blob;
        // Same bytes and same length: nothing but the type differs, and at size 0 this sets an
        // empty blob against empty text.
        text.type = SQLITE_TEXT;
        EXPECT_FALSE(digest(1, {text}) == original);
    }
    const Cell five{SQLITE_INTEGER, 5, 0.0, {}};
    const Cell six{SQLITE_INTEGER, 6, 0.0, {}};
    // The same two values in swapped columns: a sum that ignored the column order would miss this.
    EXPECT_FALSE(digest(1, {five, six}) == digest(1, {six, five}));
    EXPECT_FALSE(digest(1, {five}) == digest(2, {five}));
    // A default Cell stands for NULL, which must differ from empty text here and from the integer
    // 0 further down.
    EXPECT_FALSE(digest(1, {Cell{}}) == digest(1, {Cell{SQLITE_TEXT, 0, 0.0, {}}}));
    EXPECT_FALSE(digest(1, {five}) == digest(1, {Cell{SQLITE_FLOAT, 0, 5.0, {}}}));
    // 5 and 5 + 2^32 agree in their lower 32 bits, so a digest that dropped the upper half would
    // take them for equal.
    EXPECT_FALSE(digest(1, {five}) ==
                 digest(1, {Cell{SQLITE_INTEGER, 5 + (int64_t{1} << 32), 0.0, {}}}));
    EXPECT_FALSE(digest(1, {Cell{}}) == digest(1, {Cell{SQLITE_INTEGER, 0, 0.0, {}}}));
    EXPECT_FALSE(digest(int64_t{1} << 40, {five}) == digest(1, {five}));
    // Numbers each side of what one word holds, and the extremes.
    const int64_t narrow = int64_t{1} << 57;
    // The values are all different, so a == b holds only when a number meets itself; each of the
    // other pairs has to give two digests. The four around 2^57 lie one step either side of the
    // bound, in both signs.
    const std::vector<int64_t> numbers = {narrow - 1, narrow,    -narrow,       -narrow - 1,
                                          INT64_MAX,  INT64_MIN, INT64_MIN + 1, 0};
    for (const int64_t a : numbers)
        for (const int64_t b : numbers) {
            const Cell first{SQLITE_INTEGER, a, 0.0, {}}, second{SQLITE_INTEGER, b, 0.0, {}};
            EXPECT_EQ(digest(1, {first}) == digest(1, {second}), a == b) << a << " and " << b;
        }
    // Rows of every length a step of four words can end in: each value counts
    // wherever it falls.
    for (size_t columns = 1; columns <= 9; ++columns) {
        // One to nine columns go past two full groups of four, so each position in a group is
        // tried both as the last value of a row and with others after it.
        std::vector<Cell> row(columns, five);
        const RowDigest original = digest(7, row);
        for (size_t i = 0; i < columns; ++i) {
            SCOPED_TRACE(testing::Message() << columns << " columns, column " << i);
            std::vector<Cell> changed = row;
            changed[i].integer = -5;
            EXPECT_FALSE(digest(7, changed) == original);
            // Replaces the whole cell, so the -5 from the step before is gone and the only
            // difference left is text "5" against the number 5.
            changed[i] = Cell{SQLITE_TEXT, 0, 0.0, "5"};
            EXPECT_FALSE(digest(7, changed) == original);
        }
    }
}

// Whatever the stored value, the one value a converted load is expected to
// become is one the load check accepts.
TEST(ExpectedConvertedLoad, IsAcceptedByTheLoadCheck) {
    using gs::LoadKind;
    using gs::proof::Cell;
    // Packs the words as little-endian int16, the layout of the stored blobs: 20 becomes the bytes
    // 14 00, and -1 becomes FF FF. Going through uint16_t keeps the shift free of sign bits.
    const auto blob = [](std::vector<int16_t> words) {
        Cell cell{SQLITE_BLOB, 0, 0.0, {}};
        for (const int16_t word : words) {
            const auto bits = static_cast<uint16_t>(word);
            cell.bytes.push_back(static_cast<char>(bits & 0xff));
            cell.bytes.push_back(static_cast<char>(bits >> 8));
        }
        return cell;
    };
    // The cases hold pointers to these two set counts, so they have to outlive the table below.
    const Cell three{SQLITE_INTEGER, 3, 0.0, {}};
    const Cell zero{SQLITE_INTEGER, 0, 0.0, {}};
    struct Case {
        const char* what;
        LoadKind kind;
        Cell stored;
        const Cell* count;
        gs::proof::Affinity affinity;
    };
    // The blob sizes follow from the count of three: a training blob is one header word and 3 x 3
    // fields, 10 words in all, and a planned blob has no header and 9 words. The longer planned
    // blob has two words left over after its sets, and a value must still be expected for it.
    const Case cases[] = {
        {"an integer", LoadKind::Scalar, {SQLITE_INTEGER, 25, 0.0, {}}, nullptr, {}},
        {"a negative integer", LoadKind::Scalar, {SQLITE_INTEGER, -7, 0.0, {}}, nullptr, {}},
        {"NULL", LoadKind::Scalar, {}, nullptr, {}},
        {"a whole REAL", LoadKind::Scalar, {SQLITE_FLOAT, 0, 12.0, {}}, nullptr, {}},
        {"decimal text", LoadKind::Scalar, {SQLITE_TEXT, 0, 0.0, " 40 "}, nullptr, {}},
        {"into a REAL column",
         LoadKind::Scalar,
         {SQLITE_INTEGER, 5, 0.0, {}},
         nullptr,
         gs::proof::Affinity::Real},
        {"into a TEXT column",
         LoadKind::Scalar,
         {SQLITE_INTEGER, 5, 0.0, {}},
         nullptr,
         gs::proof::Affinity::Text},
        {"three training sets with a header",
         LoadKind::TrExercsSets,
         blob({9, 20, 8, 3, 22, 8, 3, -1, 6, 2}),
         &three,
         {}},
        {"three planned sets",
         LoadKind::HiExercsSets,
         blob({20, 8, 3, 22, 8, 3, 24, 6, 2}),
         &three,
         {}},
        {"a planned blob longer than its sets",
         LoadKind::HiExercsSets,
         blob({20, 8, 3, 22, 8, 3, 24, 6, 2, 77, 77}),
         &three,
         {}},
        {"no performed sets", LoadKind::HiExercsPerfSets, {}, &zero, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const gs::Unit unit : {gs::Unit::Kilograms, gs::Unit::Pounds}) {
            // The count pointer is null for scalar loads, which have no sets to count.
            const std::optional<Cell> expected =
                gs::proof::ExpectedConvertedLoad(c.kind, c.stored, c.count, unit, c.affinity);
            ASSERT_TRUE(expected.has_value());
            // An empty string is the load check's way of accepting a value; otherwise the text
            // says what differs, and gtest prints it.
            EXPECT_EQ(gs::proof::CheckConvertedLoad(c.kind, c.stored, *expected, c.count, unit,
                                                    c.affinity),
                      "");
        }
    }
    // No value is right for a blob shorter than its count: none is expected.
    EXPECT_FALSE(gs::proof::ExpectedConvertedLoad(LoadKind::HiExercsSets, blob({20, 8}), &three,
                                                  gs::Unit::Kilograms)
                     .has_value());
}

// What the proof must notice: `find` gives the rowid to alter (with the
// backup attached as "b"), `alter` binds it as ?1. With `blobColumn`, the
// int32 at `blobOffset` of that blob is overwritten instead of running SQL.
struct Alteration {
    const char* what;
    const char* table;
    const char* find;  // null: no rowid in the expected sentence
    // Null for the cases that name a blobColumn, since those overwrite bytes and run no statement.
    const char* alter;
    const char* blobColumn = nullptr;
    int blobOffset = 0;
};

TEST_F(ProofFixture, EachAlterationFailsWithASentenceNamingTableAndRow) {
    // Where a converted load is to be altered, the query joins the backup and picks a row the
    // conversion changed; IS NOT also compares NULLs. The lengths make sure the altered field
    // exists: a converted training blob has a 4-byte header and 12 bytes per set, so the second
    // load starts at 4 + 12 = 16 and two sets need 28 bytes.
    const Alteration cases[] = {
        {"a converted load off by one", "SpSet",
         "SELECT c.rowid FROM SpSet c JOIN b.SpSet o ON o.rowid = c.rowid "
         "WHERE c.WeightLoss IS NOT o.WeightLoss LIMIT 1",
         "UPDATE SpSet SET WeightLoss = WeightLoss + 1 WHERE rowid = ?1"},
        {"a planned set's second field", "HiExercs",
         "SELECT c.rowid FROM HiExercs c JOIN b.HiExercs o ON o.rowid = c.rowid "
         "WHERE c.ExerciseData IS NOT o.ExerciseData AND length(c.ExerciseData) >= 16 LIMIT 1",
         nullptr, "ExerciseData", 4},
        {"the second set's load of a training exercise", "TrExercs",
         "SELECT c.rowid FROM TrExercs c JOIN b.TrExercs o ON o.rowid = c.rowid "
         "WHERE c.ExerciseData IS NOT o.ExerciseData AND length(c.ExerciseData) >= 28 LIMIT 1",
         nullptr, "ExerciseData", 16},
        {"an extra row", "SCTempl", "SELECT max(rowid) + 1 FROM SCTempl",
         "INSERT INTO SCTempl (rowid, Name) VALUES (?1, 'new')"},
        {"a missing row", "TrProgs", "SELECT min(rowid) FROM TrProgs",
         "DELETE FROM TrProgs WHERE rowid = ?1"},
        {"another table changed", "Persons", "SELECT min(rowid) FROM Persons",
         "UPDATE Persons SET LastName = 'Changed' WHERE rowid = ?1"},
        {"the schema changed", "sqlite_master", nullptr,
         "CREATE INDEX SpSetByPerson ON SpSet (PersonID)"},
        {"the Log row missing", "Log", nullptr,
         "DELETE FROM Log WHERE rowid = (SELECT max(rowid) FROM Log)"},
        {"the marker missing", "QelDBSettings", nullptr, "DELETE FROM QelDBSettings"},
    };
    const std::string converted = testsupport::DigestDatabase(path);
    for (const Alteration& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case alters its own copy of the converted file, so alterations do not add up and a
        // sentence can only come from the case at hand.
        testsupport::TempDir caseDir;
        const std::string copy = caseDir.File("qel.s3db");
        std::filesystem::copy_file(path, copy);
        std::optional<int64_t> rowid;
        {
            // The inner block closes this connection before the copy is digested and proven
            // through others.
            gs::db::UniqueConnection db = Open(copy);
            Exec(db.get(), AttachReadOnly(backup, "b"));
            if (c.find) {
                gs::db::Statement find(db.get(), c.find);
                // max and min return a row even for an empty table, holding NULL, so getting a row
                // is not enough and the value is tested as well.
                ASSERT_TRUE(find && find.step() == SQLITE_ROW && !find.isNull(0)) << c.find;
                rowid = find.columnInt64(0);
            }
            if (c.blobColumn) {
                sqlite3_blob* blob = nullptr;
                // "main" is spelled out because the attached backup has a table of the same name.
                // The flag 1 opens the blob for writing, and *rowid relies on every blob case
                // having a `find` query.
                ASSERT_EQ(
                    sqlite3_blob_open(db.get(), "main", c.table, c.blobColumn, *rowid, 1, &blob),
                    SQLITE_OK);
                // Little-endian 0x0000017B, which is 379. sqlite3_blob_write cannot lengthen a
                // blob, so offset plus four bytes must lie within it.
                const unsigned char value[4] = {0x7B, 0x01, 0, 0};
                EXPECT_EQ(sqlite3_blob_write(blob, value, 4, c.blobOffset), SQLITE_OK);
                sqlite3_blob_close(blob);
            } else {
                gs::db::Statement alter(db.get(), c.alter);
                ASSERT_TRUE(alter) << c.alter;
                // Statements of cases without a rowid have no ?1, and binding to them would fail.
                if (rowid) {
                    ASSERT_TRUE(alter.bindInt64(1, *rowid));
                }
                ASSERT_EQ(alter.step(), SQLITE_DONE);
            }
        }
        // Guards the test itself: an alteration that wrote the value already there would make the
        // failed proof below say nothing. The schema text is added to the data digest because the
        // case with the new index changes no row.
        ASSERT_NE(
            testsupport::DigestDatabase(copy) +
                testsupport::QueryColumn(copy, "SELECT group_concat(sql) FROM sqlite_master")[0],
            converted +
                testsupport::QueryColumn(path, "SELECT group_concat(sql) FROM sqlite_master")[0])
            << "the case changes nothing";

        // Gives for example "SpSet rowid 1:", where the colon keeps rowid 1 from matching a
        // sentence about rowid 12. Without a rowid only the table name is looked for.
        const std::string expected =
            std::string(c.table) + (rowid ? " rowid " + std::to_string(*rowid) + ":" : "");
        // Row by row, and with the backup's digests, the converted tables read
        // in their turn or first, as the session proves.
        for (const ProofResult& result :
             {ProveFiles(copy), ProveByDigests(copy, false), ProveByDigests(copy, true)}) {
            EXPECT_FALSE(result.ok());
            const std::string sentences = Sentences(result);
            EXPECT_NE(sentences.find(expected), std::string::npos)
                << "expected a sentence starting " << expected << ", got:\n"
                << sentences;
        }
    }
}

// A change log on TrProgs and a table nothing fills, alike in the backup and
// the converted file, with the case's own triggers; each case then does to
// the converted file what the log's triggers, or something else, could have
// done.
TEST_F(ProofFixture, RowsAnUpdateTriggerAddsAreCountedAndAnythingElseFails) {
    // Added to both files after the conversion has run, so the conversion itself never fires the
    // update trigger; the schemas stay equal and any new log row comes from the case's own
    // statement.
    const char kSchema[] =
        "CREATE TABLE Change_Log (ID INTEGER PRIMARY KEY, TableName TEXT, TableID INTEGER, "
        "Event TEXT, TimeStamp REAL);"
        "CREATE TRIGGER TrProgs_trigger_update AFTER UPDATE ON TrProgs FOR EACH ROW BEGIN "
        "INSERT INTO Change_Log  (TableName, TableID, Event, TimeStamp) "
        "VALUES('TrProgs', NEW.ID, 'U', julianday('now')); END;"
        "CREATE TABLE Audit (Note TEXT);"
        "INSERT INTO Change_Log VALUES (1, 'TrProgs', 1, 'U', 2460000.5);";
    // The database layer's cleanup trigger: a log row added removes those
    // older than a day, here the one of 2023.
    const char kCleanup[] =
        "CREATE TRIGGER Change_Log_cleanup_trigger AFTER INSERT ON Change_Log FOR EACH ROW BEGIN "
        "DELETE FROM Change_Log  WHERE TimeStamp < julianday('now','-1 days'); END;";
    // No ID is given, so SQLite assigns 2 and 3 after the existing row 1. With the cleanup trigger
    // in place, the first insert already removes row 1, which gives 2 rows added and 1 removed.
    const char kLogTwice[] =
        "INSERT INTO Change_Log (TableName, TimeStamp) VALUES "
        "('TrProgs', julianday('now')), ('TrProgs', julianday('now'))";
    struct Case {
        const char* what;
        const char* triggers;  // on both sides; null none
        const char* sql;
        int64_t added;           // counted for Change_Log
        int64_t removed;         // counted for Change_Log
        const char* sentence;    // the one trigger sentence; null none
        const char* difference;  // the start of the first sentence; null when proven
    };
    // In the last case 'new' gets rowid 2 and its trigger then deletes 'old' at rowid 1. No update
    // trigger fills Audit, so this removal is not excused and the first difference is the row at
    // rowid 1.
    const Case cases[] = {
        {"rows the trigger would add", nullptr, kLogTwice, 2, 0,
         "Change_Log: 2 rows added by the database's own triggers", nullptr},
        {"a logged row changed", nullptr, "UPDATE Change_Log SET Event = 'X' WHERE ID = 1", 0, 0,
         nullptr, "Change_Log rowid 1: Event changed"},
        {"a logged row removed without a cleanup trigger", nullptr,
         "DELETE FROM Change_Log WHERE ID = 1", 0, 0, nullptr, "Change_Log rowid 1: row missing"},
        {"a row in a table no trigger fills", nullptr, "INSERT INTO Audit VALUES ('x')", 0, 0,
         nullptr, "Audit rowid 1: row not in the backup"},
        {"rows added and the old row removed by the cleanup trigger", kCleanup, kLogTwice, 2, 1,
         "Change_Log: 2 rows added and 1 old row removed by the database's own triggers", nullptr},
        {"a logged row changed despite a cleanup trigger", kCleanup,
         "UPDATE Change_Log SET Event = 'X' WHERE ID = 1", 0, 0, nullptr,
         "Change_Log rowid 1: Event changed"},
        {"a logged row removed while no row was added", kCleanup,
         "DELETE FROM Change_Log WHERE ID = 1", 0, 0, nullptr, "Change_Log rowid 1: row missing"},
        {"a row removed by the log's insert trigger from another table",
         "INSERT INTO Audit VALUES ('kept');"
         "CREATE TRIGGER clean AFTER INSERT ON Change_Log BEGIN DELETE FROM Audit; END;",
         kLogTwice, 2, 0, "Change_Log: 2 rows added by the database's own triggers",
         "Audit rowid 1: row missing"},
        {"a row removed by the cleanup trigger of a table no trigger fills",
         "INSERT INTO Audit VALUES ('old');"
         "CREATE TRIGGER clean AFTER INSERT ON Audit BEGIN DELETE FROM Audit WHERE Note = 'old'; "
         "END;",
         "INSERT INTO Audit VALUES ('new')", 0, 0, nullptr, "Audit rowid 1: row missing"},
    };
    using Counts = std::map<std::string, int64_t>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir caseDir;
        const std::string before = caseDir.File("backup.s3db"), after = caseDir.File("qel.s3db");
        std::filesystem::copy_file(backup, before);
        std::filesystem::copy_file(path, after);
        for (const std::string& file : {before, after}) {
            // The tables and the old log row come before the case's triggers. The other way round,
            // the cleanup trigger would fire on that first insert and delete the 2023 row before
            // the case begins.
            testsupport::ExecSql(file, kSchema);
            if (c.triggers) testsupport::ExecSql(file, c.triggers);
        }
        testsupport::ExecSql(after, c.sql);

        // Compares with the case's own backup, which has the added tables and triggers; against
        // the fixture's backup the schema alone would differ.
        const ProofResult result = ProveFiles(after, before);
        EXPECT_EQ(result.ok(), c.difference == nullptr) << Sentences(result);
        // With nothing to count the map must be empty: a Change_Log entry holding 0 would fail.
        EXPECT_EQ(result.triggerRows, (c.added ? Counts{{"Change_Log", c.added}} : Counts{}));
        EXPECT_EQ(result.triggerRemovedRows,
                  (c.removed ? Counts{{"Change_Log", c.removed}} : Counts{}));
        EXPECT_EQ(result.TriggerSentences(),
                  c.sentence ? std::vector<std::string>{c.sentence} : std::vector<std::string>{});
        if (c.difference) {
            ASSERT_FALSE(result.differences.empty());
            // rfind with start position 0 can only match at the beginning, so this tests for a
            // prefix; the rest of the sentence may hold values the case does not fix.
            EXPECT_EQ(result.differences[0].Sentence().rfind(c.difference, 0), 0u)
                << Sentences(result);
        }
    }
}

// Which tables count as filled by the database's triggers, read from each
// trigger's text in a real file.
TEST(UpdateTriggers, FindTheTablesAnAfterUpdateTriggerOnAConvertedTableInsertsInto) {
    struct Case {
        const char* what;
        const char* triggers;
        std::vector<std::string> tables;  // each filled table, then the updated tables it names
        std::vector<std::string> cleanups = {};  // "table: trigger" for each cleanup trigger
    };
    // Words inside string literals and comments must not count as inserts or deletes, and names
    // match whatever their case: change_log is reported as Change_Log, the way the table was
    // created. Only a trigger that runs after an insert on a filled table and deletes from that
    // same table counts as a cleanup.
    const Case cases[] = {
        {"the change log's own triggers",
         "CREATE TRIGGER IF NOT EXISTS TrProgs_trigger_update AFTER UPDATE ON TrProgs FOR EACH ROW "
         "BEGIN INSERT INTO Change_Log  (TableName, TableID, Event, TimeStamp) "
         "VALUES('TrProgs', NEW.ID, 'U', julianday('now')); END;"
         "CREATE TRIGGER IF NOT EXISTS TrProgs_trigger_insert AFTER INSERT ON TrProgs FOR EACH ROW "
         "BEGIN INSERT INTO Audit VALUES ('I'); END;"
         "CREATE TRIGGER SpSet_trigger_update AFTER UPDATE ON SpSet "
         "BEGIN INSERT INTO Change_Log (TableName) VALUES ('SpSet'); END;"
         "CREATE TRIGGER IF NOT EXISTS Change_Log_cleanup_trigger AFTER INSERT ON Change_Log "
         "FOR EACH ROW BEGIN DELETE FROM Change_Log  WHERE TimeStamp < julianday('now','-1 days'); "
         "END;",
         {"Change_Log", "TrProgs", "SpSet"},
         {"Change_Log: Change_Log_cleanup_trigger"}},
        {"written otherwise: case, comments, quoted names, columns, WHEN, several statements",
         "create trigger \"log it\" after update of QelLoadUpdate on trprogs when new.ID > 0 begin "
         "update Persons set Name = 'INSERT INTO Persons'; /* insert into Persons */ "
         "insert or replace into [Audit Trail] values ('x'); -- insert into Persons\n"
         "replace into change_log (TableName) values ('y'); end;"
         "create trigger \"trim log\" after insert on change_log begin "
         "select 'delete from Audit'; -- delete from Audit\n"
         "insert into Persons values ('trimmed'); delete from \"CHANGE_LOG\" where TableName is "
         "null; end;"
         "create trigger [trim trail] after insert on [Audit Trail] begin "
         "update Persons set Name = 'x'; delete from [Audit Trail]; end",
         {"Audit Trail", "TrProgs", "Change_Log", "TrProgs"},
         {"Audit Trail: trim trail", "Change_Log: trim log"}},
        {"not after an update of a converted table",
         "CREATE TRIGGER b BEFORE UPDATE ON TrProgs BEGIN INSERT INTO Audit VALUES (1); END;"
         "CREATE TRIGGER d AFTER DELETE ON TrProgs BEGIN INSERT INTO Audit VALUES (1); END;"
         "CREATE TRIGGER p AFTER UPDATE ON Persons BEGIN INSERT INTO Audit VALUES (1); END;",
         {}},
        {"no cleanup: of another event or time, from another table, on a table no trigger fills",
         "CREATE TRIGGER u AFTER UPDATE ON TrProgs BEGIN INSERT INTO Change_Log (TableName) VALUES "
         "(1); END;"
         "CREATE TRIGGER b BEFORE INSERT ON Change_Log BEGIN DELETE FROM Change_Log; END;"
         "CREATE TRIGGER d AFTER DELETE ON Change_Log BEGIN DELETE FROM Change_Log; END;"
         "CREATE TRIGGER e AFTER UPDATE ON Change_Log BEGIN DELETE FROM Change_Log; END;"
         "CREATE TRIGGER o AFTER INSERT ON Change_Log BEGIN DELETE FROM Audit; END;"
         "CREATE TRIGGER a AFTER INSERT ON Audit BEGIN DELETE FROM Audit; END;",
         {"Change_Log", "TrProgs"}},
        {"into the tables the proof checks as the conversion's",
         "CREATE TRIGGER s AFTER UPDATE ON TrProgs BEGIN INSERT INTO SCTempl (Name) VALUES ('x'); "
         "INSERT INTO Log (ID) VALUES (1); INSERT INTO qeldbsettings VALUES ('kg'); END;",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string file = dir.File("qel.s3db");
        // The tables have to exist before the triggers, because SQLite refuses a trigger on an
        // unknown table.
        testsupport::ExecSql(file,
                             "CREATE TABLE TrProgs (ID INTEGER, QelLoadUpdate INTEGER);"
                             "CREATE TABLE SpSet (ID INTEGER, WeightLoss INTEGER);"
                             "CREATE TABLE SCTempl (Name TEXT); CREATE TABLE Log (ID INTEGER);"
                             "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT);"
                             "CREATE TABLE Persons (Name TEXT); CREATE TABLE Audit (Note TEXT);"
                             "CREATE TABLE \"Audit Trail\" (Note TEXT);"
                             "CREATE TABLE Change_Log (ID INTEGER PRIMARY KEY, TableName TEXT);");
        testsupport::ExecSql(file, c.triggers);
        gs::db::UniqueConnection db = Open(file, SQLITE_OPEN_READONLY);
        std::vector<std::string> found, cleanups;
        // Flattens each result to the filled table followed by the tables whose updates fill it,
        // so Change_Log filled from TrProgs and SpSet gives three entries. The comparison below is
        // one of vectors, so the order counts too.
        for (const gs::proof::TriggerFilledTable& t : gs::proof::TablesFilledOnUpdate(db.get())) {
            found.push_back(t.table);
            found.insert(found.end(), t.updatedTables.begin(), t.updatedTables.end());
            for (const std::string& trigger : t.cleanupTriggers)
                cleanups.push_back(t.table + ": " + trigger);
        }
        EXPECT_EQ(found, c.tables);
        EXPECT_EQ(cleanups, c.cleanups);
    }
}

// The worker proves inside its open transaction, on its own connection: what
// it wrote there and has not committed is what is proven.
TEST_F(ProofFixture, SeesAnUncommittedChangeOnTheSameConnection) {
    gs::db::UniqueConnection db = Open(path);
    Exec(db.get(), AttachReadOnly(backup, "b"));
    Exec(db.get(), "BEGIN IMMEDIATE;");
    // Adds 1 to a load the conversion changed, found by comparing with the attached backup. The
    // change stays in the open transaction, where another connection would not see it.
    Exec(db.get(),
         "UPDATE P_MaxTest SET Load = Load + 1 WHERE rowid = "
         "(SELECT c.rowid FROM P_MaxTest c JOIN b.P_MaxTest o ON o.rowid = c.rowid "
         "WHERE c.Load IS NOT o.Load LIMIT 1);");
    const ProofResult inside = Prove({db.get(), db.get(), "main", "b"}, gs::Unit::Pounds);
    EXPECT_FALSE(inside.ok());
    ASSERT_FALSE(inside.differences.empty());
    EXPECT_EQ(inside.differences[0].table, "P_MaxTest");
    Exec(db.get(), "ROLLBACK;");
    // After the rollback the same connection proves again, which shows that the failure above came
    // from the uncommitted update and not from the setup.
    EXPECT_TRUE(Prove({db.get(), db.get(), "main", "b"}, gs::Unit::Pounds).ok());
}

TEST_F(ProofFixture, ReportsProgressUpToTheTotalAndStopsWhenAsked) {
    gs::db::UniqueConnection after = Open(path, SQLITE_OPEN_READONLY);
    gs::db::UniqueConnection before = Open(backup, SQLITE_OPEN_READONLY);
    std::vector<std::pair<int64_t, int64_t>> calls;
    gs::proof::ProofOptions options;
    options.progress = [&](int64_t checked, int64_t total) { calls.emplace_back(checked, total); };
    const ProofResult full = Prove({after.get(), before.get()}, gs::Unit::Pounds, options);
    EXPECT_TRUE(full.ok());
    ASSERT_FALSE(calls.empty());
    // The total is taken from the last call and then compared with a separate count over every
    // table the backup's schema lists.
    const int64_t total = calls.back().second;
    int64_t rows = 0;
    for (const std::string& table :
         testsupport::QueryColumn(backup, "SELECT name FROM sqlite_master WHERE type = 'table'"))
        rows += std::stoll(
            testsupport::QueryColumn(backup, "SELECT count(*) FROM \"" + table + "\"")[0]);
    EXPECT_EQ(total, rows);
    // Progress may repeat a number but must not go back, and its last value has to be the final
    // row count.
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i].first, calls[i - 1].first);
    EXPECT_EQ(calls.back().first, full.rowsChecked);
    EXPECT_GE(full.rowsChecked, total);  // the new Log row is compared too

    int polls = 0;
    options.progress = nullptr;
    // Asks for a stop on the first poll only; from the second on it would answer no. The proof
    // therefore has to hold on to the stop once it has seen it, and a stopped proof is not ok even
    // if no difference was found.
    options.stopRequested = [&] { return ++polls == 1; };
    const ProofResult stopped = Prove({after.get(), before.get()}, gs::Unit::Pounds, options);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.ok());
    EXPECT_LT(stopped.rowsChecked, full.rowsChecked);
}

}  // namespace
