/*
 * Generates sample SQLite databases from fixed options and reads them back with SQL to check row
 * counts, blob layouts, units, rare rows and error handling. Most database tests follow one path:
 * Options fills the settings, GenerateOrFail writes the file into the test's own temporary
 * directory, Open attaches to it read-only, and Count or Dump turns the content into something
 * comparable. Fixed seeds keep the checks on rare rows repeatable. Later tests cover the schema
 * helpers on an in-memory database, the argument parser, and the finished tool run as a child
 * process.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "SampleDatabase.h"
#include "conversion/LoadUnits.h"
#include "database/Statement.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;
using gs::sample::SampleOptions;

// Lets unique_ptr close the connection. SQLite refuses to close a connection that still has
// unfinalized statements, so in each test the Db must be declared before the Statement objects
// that use it; reverse destruction order then finalizes them first.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Opens without the create flag, so a path that was never generated is reported as an error
// instead of turning into a new empty database.
Db Open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before the result is checked, because SQLite usually hands back a handle
    // even when opening fails, and that handle still has to be closed.
    Db db(raw);
    // The check is EXPECT because the ASSERT macros return without a value and so cannot be used
    // in a function that returns one.
    EXPECT_EQ(rc, SQLITE_OK) << path;
    return db;
}

Db OpenMemory() {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    return Db(raw);
}

// Returns the first column of the first row, or -1 when no row arrives. A count cannot be -1, so a
// failed query satisfies neither the "equals 0" nor the "greater than 0" checks made by the
// callers.
int64_t Count(sqlite3* db, const std::string& sql) {
    gs::db::Statement stmt(db, sql);
    EXPECT_TRUE(stmt.ok()) << sql << ": " << sqlite3_errmsg(db);
    return stmt.step() == SQLITE_ROW ? stmt.columnInt64(0) : -1;
}

// Every table with every row and value, storage classes included.
std::string Dump(sqlite3* db) {
    std::string out;
    std::vector<std::string> tables;
    {
        // Sorting by name makes the dump independent of the order in which the tables were
        // created.
        gs::db::Statement list(db,
                               "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;");
        while (list.step() == SQLITE_ROW) tables.push_back(list.columnText(0));
    }
    for (const std::string& table : tables) {
        out += "#" + table + "\n";
        // Without an explicit order SQLite may return rows in any sequence, and equal databases
        // could then give different dumps. Ordering by rowid also means that each table must have
        // one.
        gs::db::Statement rows(db, "SELECT * FROM " + table + " ORDER BY rowid;");
        const int columns = sqlite3_column_count(rows.get());
        while (rows.step() == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // The type code goes in front of the value so that lookalikes stay apart: the
                // integer 5 becomes "1:5|", the text '5' becomes "3:5|" and NULL becomes "5:|".
                // The type is read before sqlite3_column_text below, since a text conversion can
                // make a later type query meaningless.
                out += std::to_string(rows.columnType(c)) + ":";
                if (rows.columnType(c) == SQLITE_BLOB) {
                    // The dot after each byte keeps the boundaries visible: bytes 1, 23 give
                    // "1.23." while 12, 3 give "12.3.".
                    for (uint8_t byte : rows.columnBlob(c)) out += std::to_string(byte) + ".";
                } else {
                    const auto* text = sqlite3_column_text(rows.get(), c);
                    if (text) out += reinterpret_cast<const char*>(text);
                }
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

// Sets only the four values that vary between most tests. Replacing an existing file and adding
// anomalies keep their defaults, and tests that need them change the returned object.
SampleOptions Options(const std::string& path, int64_t rows, gs::Unit unit, uint64_t seed) {
    SampleOptions options;
    options.path = path;
    options.rows = rows;
    options.unit = unit;
    options.seed = seed;
    return options;
}

// Returns the path even after a failure, so calls can be nested in Open. The failure is recorded
// with its message and the test carries on.
std::string GenerateOrFail(const SampleOptions& options) {
    std::string error;
    EXPECT_TRUE(gs::sample::Generate(options, error)) << error;
    return options.path;
}

// ---------------------------------------------------------------------------

TEST(SampleDatabase, SameSeedGivesSameContentOtherSeedDoesNot) {
    testsupport::TempDir dir;
    const auto first = GenerateOrFail(Options(dir.File("a.s3db"), 1500, gs::Unit::Pounds, 42));
    const auto second = GenerateOrFail(Options(dir.File("b.s3db"), 1500, gs::Unit::Pounds, 42));
    const auto other = GenerateOrFail(Options(dir.File("c.s3db"), 1500, gs::Unit::Pounds, 43));
    // The temporary connection lives until the end of the full statement, so the raw pointer stays
    // valid for the whole Dump call and the file is closed right after it.
    const std::string dumpFirst = Dump(Open(first).get());
    // Two empty dumps would also compare equal, so the comparisons below mean something only once
    // this holds.
    EXPECT_FALSE(dumpFirst.empty());
    EXPECT_EQ(dumpFirst, Dump(Open(second).get()));
    EXPECT_NE(dumpFirst, Dump(Open(other).get()));
}

TEST(SampleDatabase, PlanSharesExactlyTheRequestedRows) {
    // The values sit around the two thresholds used below: 11, 12 and 13 surround twelve, and 99
    // is the last count for which the small tables need not be smaller than TrExercs. Zero checks
    // that an empty request gives an empty plan.
    for (const int64_t rows : {0, 1, 5, 11, 12, 13, 99, 2000, 1000000}) {
        const gs::sample::RowPlan plan = gs::sample::PlanRows(rows);
        EXPECT_EQ(plan.total(), rows) << rows;
        const int64_t scalars[] = {plan.pMaxTest, plan.scTempl, plan.trProgs, plan.spSet};
        for (const int64_t n : scalars) {
            if (rows >= 12) {
                EXPECT_GE(n, 2) << rows;
            }
            if (rows >= 100) {
                EXPECT_LT(n, plan.trExercs) << rows;
            }
        }
        // At exactly 12 rows an even split of two for each of the six tables is allowed, so
        // HiExercs has to be strictly larger only from 13 on.
        if (rows > 12) {
            EXPECT_GT(plan.hiExercs, plan.trExercs) << rows;
        }
    }
    // Below twelve rows the tables take turns, HiExercs first.
    const gs::sample::RowPlan five = gs::sample::PlanRows(5);
    EXPECT_EQ(five.hiExercs, 1);
    EXPECT_EQ(five.trExercs, 1);
    EXPECT_EQ(five.trProgs, 1);
    // Five rows cannot reach six tables, and SpSet is the one that goes without.
    EXPECT_EQ(five.spSet, 0);
}

TEST(SampleDatabase, TablesHoldThePlannedRows) {
    testsupport::TempDir dir;
    // One count lies below the twelve-row threshold of the plan and one far above it, so both ways
    // of sharing rows are checked against real tables.
    for (const int64_t rows : {7, 2500}) {
        const auto path = GenerateOrFail(Options(
            dir.File(std::string("r").append(std::to_string(rows))), rows, gs::Unit::Kilograms, 5));
        const Db db = Open(path);
        const gs::sample::RowPlan plan = gs::sample::PlanRows(rows);
        const std::pair<const char*, int64_t> expected[] = {
            {"TrExercs", plan.trExercs}, {"HiExercs", plan.hiExercs}, {"P_MaxTest", plan.pMaxTest},
            {"SCTempl", plan.scTempl},   {"TrProgs", plan.trProgs},   {"SpSet", plan.spSet},
        };
        for (const auto& [table, n] : expected) {
            EXPECT_EQ(Count(db.get(), std::string("SELECT COUNT(*) FROM ") + table), n)
                << table << " of " << rows;
        }
        // Log rows come on top of the requested rows: the number is the same constant for 7 and
        // for 2500.
        EXPECT_EQ(Count(db.get(), "SELECT COUNT(*) FROM Log"), gs::sample::kLogRows);
        // With the count above, a smallest ID of 1 and a largest of kLogRows mean that the IDs run
        // without gaps, provided none repeats.
        EXPECT_EQ(Count(db.get(), "SELECT MIN(ID) FROM Log"), 1);
        EXPECT_EQ(Count(db.get(), "SELECT MAX(ID) FROM Log"), gs::sample::kLogRows);
        // Asks sqlite_master instead of the table itself, because a query on a table that does not
        // exist would fail to compile rather than give 0.
        EXPECT_EQ(Count(db.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name='QelDBSettings'"),
                  0);
    }
}

// Every stored blob has the length its count implies, converts without a
// problem, and carries loads in the unit's range.
TEST(SampleDatabase, BlobsMatchTheirCountsAndUnit) {
    testsupport::TempDir dir;
    for (const gs::Unit unit : {gs::Unit::Kilograms, gs::Unit::Pounds}) {
        const auto path = GenerateOrFail(
            Options(dir.File(std::string("u").append(gs::UnitName(unit))), 2500, unit, 9));
        const Db db = Open(path);
        // Both limits describe nearly the same weight, as 300 kg is about 661 lb.
        const int32_t maxLoad = unit == gs::Unit::Kilograms ? 300 : 660;
        int32_t largestLoad = 0;
        // Walks the set records of a blob and reads the signed 16-bit load at the start of each,
        // low byte first: bytes 0x2C 0x01 give 44 + 256 = 300. The offset skips a header and the
        // stride is the record size. The loop condition keeps the second byte inside the blob, so
        // an empty blob is simply passed over.
        const auto checkLoads = [&](std::span<const uint8_t> blob, size_t offset, size_t stride) {
            for (size_t at = offset; at + 1 < blob.size(); at += stride) {
                const auto load = static_cast<int16_t>(blob[at] | (blob[at + 1] << 8));
                EXPECT_GE(load, 0);
                EXPECT_LE(load, maxLoad);
                largestLoad = std::max<int32_t>(largestLoad, load);
            }
        };

        gs::db::Statement tr(db.get(), "SELECT NOfSets, ExerciseData FROM TrExercs;");
        while (tr.step() == SQLITE_ROW) {
            const int32_t sets = tr.columnInt(0);
            // A NULL blob is allowed only with zero sets. The reverse does not hold: zero sets may
            // also come with a blob, which then has just its two leading bytes.
            if (tr.isNull(1)) {
                EXPECT_EQ(sets, 0);
                continue;
            }
            const auto blob = tr.columnBlob(1);
            // Two leading bytes are followed by six per set, so 3 sets make 20 bytes with loads at
            // offsets 2, 8 and 14. ASSERT ends the test here, so a blob of the wrong length never
            // reaches the conversion. The product is taken in 64 bits to rule out overflow for a
            // large count.
            ASSERT_EQ(static_cast<int64_t>(blob.size()), 2 + 6 * int64_t{sets});
            EXPECT_TRUE(gs::ConvertTrExercsSetData(blob, sets, unit).ok());
            checkLoads(blob, 2, 6);
        }

        gs::db::Statement hi(db.get(),
                             "SELECT NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData FROM "
                             "HiExercs;");
        while (hi.step() == SQLITE_ROW) {
            const int32_t sets = hi.columnInt(0);
            const int32_t performed = hi.columnInt(1);
            ASSERT_GE(performed, 0);
            // Performed sets are part of the planned ones, so their count can never be the larger.
            ASSERT_LE(performed, sets);
            if (hi.isNull(2)) {
                EXPECT_EQ(sets, 0);
            } else {
                // Planned data has no leading bytes here, unlike in TrExercs: 3 sets make 18
                // bytes, with loads at 0, 6 and 12.
                ASSERT_EQ(static_cast<int64_t>(hi.columnBlob(2).size()), 6 * int64_t{sets});
                EXPECT_TRUE(gs::ConvertHiExercsSetData(hi.columnBlob(2), sets, unit).ok());
                checkLoads(hi.columnBlob(2), 0, 6);
            }
            if (hi.isNull(3)) {
                EXPECT_EQ(performed, 0);
            } else {
                // Performed sets use ten bytes each, so 2 of them make 20 bytes with loads at 0
                // and 10. Both the length and the conversion go by the performed count, not the
                // planned one.
                ASSERT_EQ(static_cast<int64_t>(hi.columnBlob(3).size()), 10 * int64_t{performed});
                EXPECT_TRUE(gs::ConvertHiExercsPerfData(hi.columnBlob(3), performed, unit).ok());
                checkLoads(hi.columnBlob(3), 0, 10);
            }
        }
        // Pounds samples do use the pound range.
        if (unit == gs::Unit::Pounds) {
            // A sample that wrongly kept to the kilogram range would still pass the upper limit of
            // 660, so at least one load above 300 has to turn up.
            EXPECT_GT(largestLoad, 300);
        }
        // Rows with a NULL load do not count here, since comparing NULL with a number is never
        // true in SQL.
        EXPECT_EQ(Count(db.get(),
                        "SELECT COUNT(*) FROM P_MaxTest WHERE Load > " + std::to_string(maxLoad)),
                  0);
    }
}

TEST(SampleDatabase, SettingsFileCarriesTheUnit) {
    testsupport::TempDir dir;
    for (const auto& [unit, line] : {std::pair{gs::Unit::Kilograms, "QelLoadUnits=kg"},
                                     std::pair{gs::Unit::Pounds, "QelLoadUnits=lb"}}) {
        // The expected settings line doubles as the file name, which gives the two units separate
        // files in the shared directory.
        const auto path = GenerateOrFail(Options(dir.File(line), 30, unit, 1));
        const Db db = Open(path);
        EXPECT_EQ(Count(db.get(), "SELECT COUNT(*) FROM SFiles WHERE FileName = 'smart.ini'"), 1);
        gs::db::Statement read(db.get(),
                               "SELECT FileData FROM SFiles WHERE FileName = 'smart.ini';");
        ASSERT_EQ(read.step(), SQLITE_ROW);
        const auto bytes = read.columnBlob(0);
        const std::string text(bytes.begin(), bytes.end());
        const size_t section = text.find("[Training Program]\r\n");
        ASSERT_NE(section, std::string::npos) << text;
        // Including the line ending means that the value must stop right after the unit, so a
        // longer value that merely starts with "kg" would not match.
        const size_t key = text.find(std::string(line) + "\r\n");
        ASSERT_NE(key, std::string::npos) << text;
        EXPECT_GT(key, section);
        // The search starts one past the section's own bracket and finds the next section header.
        // If there is none, find returns npos, the largest size_t, and the comparison still holds
        // for a key in the last section.
        EXPECT_GT(text.find('[', section + 1), key) << "key outside its section";
        EXPECT_GT(Count(db.get(), "SELECT COUNT(*) FROM SFiles WHERE FileName <> 'smart.ini'"), 0);
    }
}

TEST(SampleDatabase, RowsNeedingCareAreSprinkledIn) {
    testsupport::TempDir dir;
    const auto path = GenerateOrFail(Options(dir.File("s.s3db"), 3000, gs::Unit::Kilograms, 11));
    const Db db = Open(path);
    // Each query must find at least one row. The duplicate checks on TrExercs and HiExercs leave
    // out NULL names because GROUP BY puts NULLs into one group, which would pass for a repeated
    // name. On a blob, substr counts bytes, so the x'FFFF' query looks at the two leading bytes
    // that come before the set records.
    const char* present[] = {
        "SELECT COUNT(*) FROM TrExercs WHERE NOfSets = 0 AND ExerciseData IS NOT NULL",
        "SELECT COUNT(*) FROM TrExercs WHERE ExerciseData IS NULL",
        "SELECT COUNT(*) FROM TrExercs WHERE CompanyID = 2",
        "SELECT COUNT(*) FROM TrExercs WHERE ExerciseName IS NULL",
        "SELECT COUNT(*) FROM (SELECT 1 FROM TrExercs WHERE ExerciseName IS NOT NULL "
        "GROUP BY TrProgramID, ExerciseName, CompanyID HAVING COUNT(*) > 1)",
        "SELECT COUNT(*) FROM TrExercs WHERE substr(ExerciseData, 1, 2) = x'FFFF'",
        "SELECT COUNT(*) FROM HiExercs WHERE NOfSets = 0",
        "SELECT COUNT(*) FROM HiExercs WHERE Perf_ExerciseData IS NULL AND Perf_NOfSets = 0 "
        "AND NOfSets > 0",
        "SELECT COUNT(*) FROM HiExercs WHERE CompanyID = 2",
        "SELECT COUNT(*) FROM HiExercs WHERE ExerciseName IS NULL",
        "SELECT COUNT(*) FROM (SELECT 1 FROM HiExercs WHERE ExerciseName IS NOT NULL "
        "GROUP BY VisitID, ExerciseName, CompanyID HAVING COUNT(*) > 1)",
        "SELECT COUNT(*) FROM P_MaxTest WHERE CompanyType = 2",
        "SELECT COUNT(*) FROM P_MaxTest WHERE Load IS NULL",
        "SELECT COUNT(*) FROM P_MaxTest WHERE ExerciseName IS NULL",
        "SELECT COUNT(*) FROM SCTempl WHERE Name IS NULL",
        "SELECT COUNT(*) FROM SCTempl WHERE IncreaseLoad IS NULL",
        "SELECT COUNT(*) FROM (SELECT 1 FROM SCTempl GROUP BY Name HAVING COUNT(*) > 1)",
        "SELECT COUNT(*) FROM TrProgs WHERE QelLoadUpdate IS NULL",
        "SELECT COUNT(*) FROM SpSet WHERE WeightLoss IS NULL",
        "SELECT COUNT(*) FROM SpSet WHERE WeightStart IS NULL",
        "SELECT COUNT(*) FROM SpSet WHERE AULoad IS NULL",
    };
    for (const char* sql : present) EXPECT_GT(Count(db.get(), sql), 0) << sql;

    // Anomalies only on request.
    const char* absent[] = {
        "SELECT COUNT(*) FROM TrExercs WHERE NOfSets < 0",
        "SELECT COUNT(*) FROM HiExercs WHERE NOfSets < 0 OR Perf_NOfSets < 0",
        "SELECT COUNT(*) FROM HiExercs WHERE Perf_ExerciseData IS NULL AND Perf_NOfSets > 0",
        "SELECT COUNT(*) FROM SpSet WHERE AULoad > 1000 OR WeightStart > 1000",
    };
    for (const char* sql : absent) EXPECT_EQ(Count(db.get(), sql), 0) << sql;
}

TEST(SampleDatabase, AnomaliesOnRequest) {
    testsupport::TempDir dir;
    SampleOptions options = Options(dir.File("x.s3db"), 1000, gs::Unit::Pounds, 3);
    // Has to be set before GenerateOrFail runs below, as the option only affects what is written.
    options.anomalies = true;
    const Db db = Open(GenerateOrFail(options));

    int64_t shortA = 0;
    int64_t negativeA = 0;
    gs::db::Statement tr(db.get(), "SELECT NOfSets, ExerciseData, CompanyID FROM TrExercs;");
    while (tr.step() == SQLITE_ROW) {
        const auto result =
            gs::ConvertTrExercsSetData(tr.columnBlob(1), tr.columnInt(0), gs::Unit::Pounds);
        // Short blobs and negative counts are tallied separately, so that neither kind can hide
        // the absence of the other.
        if (result.problem == gs::BlobProblem::ShortBlob) ++shortA;
        if (result.problem == gs::BlobProblem::NegativeCount) ++negativeA;
        if (!result.ok()) {
            // The conversion's own queries filter on CompanyID, so a broken blob under another
            // company would not exercise its error handling.
            EXPECT_EQ(tr.columnInt(2), 1) << "anomalies sit in converted rows";
        }
    }
    EXPECT_GT(shortA, 0);
    EXPECT_GT(negativeA, 0);

    // The length of a NULL blob is NULL, which keeps such rows out of the first two queries, so
    // the third looks for them separately. Negative counts do not match the first two either,
    // because no length is below a negative number.
    const char* present[] = {
        "SELECT COUNT(*) FROM HiExercs WHERE length(ExerciseData) < 6 * NOfSets",
        "SELECT COUNT(*) FROM HiExercs WHERE length(Perf_ExerciseData) < 10 * Perf_NOfSets",
        "SELECT COUNT(*) FROM HiExercs WHERE Perf_ExerciseData IS NULL AND Perf_NOfSets > 0",
        "SELECT COUNT(*) FROM HiExercs WHERE NOfSets < 0 OR Perf_NOfSets < 0",
    };
    for (const char* sql : present) EXPECT_GT(Count(db.get(), sql), 0) << sql;

    // UNION ALL appends the second list without removing duplicates, so each stored load is tried,
    // whichever of the two tables it comes from.
    gs::db::Statement loads(db.get(),
                            "SELECT Load FROM P_MaxTest WHERE CompanyType = 1 UNION ALL "
                            "SELECT AULoad FROM SpSet;");
    int64_t overflowing = 0;
    while (loads.step() == SQLITE_ROW) {
        // The unit has to match the one used to generate the file, because the same number gives
        // different gram values in pounds and kilograms.
        if (!gs::CheckedLoadToGrams(loads.columnInt(0), gs::Unit::Pounds)) ++overflowing;
    }
    EXPECT_GT(overflowing, 0);
}

TEST(SampleDatabase, FileHandling) {
    testsupport::TempDir dir;
    const std::string path = dir.File("f.s3db");
    std::string error;

    SampleOptions options = Options(path, 20, gs::Unit::Kilograms, 1);
    ASSERT_TRUE(gs::sample::Generate(options, error)) << error;

    // An existing file is kept unless replacing is asked for.
    options.seed = 2;
    EXPECT_FALSE(gs::sample::Generate(options, error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    // The connection closes at the end of this statement, so this test holds no open handle on the
    // file when it is replaced.
    const std::string before = Dump(Open(path).get());
    options.force = true;
    ASSERT_TRUE(gs::sample::Generate(options, error)) << error;
    EXPECT_NE(Dump(Open(path).get()), before);

    // Failures leave nothing behind.
    const std::string inMissingDir = dir.File("missing/g.s3db");
    EXPECT_FALSE(gs::sample::Generate(Options(inMissingDir, 20, gs::Unit::Kilograms, 1), error));
    EXPECT_FALSE(error.empty());
    // The cast builds a unit value that cannot come from normal use of the names, and the
    // generator has to refuse it with a message that mentions the unit.
    SampleOptions badUnit = Options(dir.File("h.s3db"), 20, static_cast<gs::Unit>(3), 1);
    EXPECT_FALSE(gs::sample::Generate(badUnit, error));
    EXPECT_NE(error.find("unit"), std::string::npos) << error;
    EXPECT_FALSE(
        gs::sample::Generate(Options(dir.File("n.s3db"), -1, gs::Unit::Kilograms, 1), error));

    // The directory listing covers all three failed calls at once: no h.s3db, n.s3db or missing
    // directory may appear, nor any temporary file beside the one good database.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.s3db"});
}

// Shows that the two helpers also work on a bare connection, without Generate, so other tests can
// build small databases by hand.
TEST(SampleDatabase, SchemaAndSettingsHelpersBuildFixtures) {
    const Db db = OpenMemory();
    std::string error;
    ASSERT_TRUE(gs::sample::CreateSchema(db.get(), error)) << error;
    ASSERT_TRUE(gs::sample::WriteSettingsFile(db.get(), "lb"));
    const char* tables[] = {"TrExercs", "HiExercs", "P_MaxTest", "SCTempl", "TrProgs",
                            "SpSet",    "Log",      "SFiles",    "Persons", "Groups"};
    for (const char* table : tables) {
        EXPECT_EQ(Count(db.get(), std::string("SELECT COUNT(*) FROM sqlite_master WHERE name='") +
                                      table + "'"),
                  1)
            << table;
    }
    // The statements of the conversion compile against it.
    const char* statements[] = {
        "SELECT rowid, TrProgramID, ExerciseName, NOfSets, ExerciseData FROM TrExercs WHERE "
        "CompanyID = ?;",
        "SELECT rowid, VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData, "
        "ParametersData, ExerciseName FROM HiExercs WHERE CompanyID = ?;",
        "SELECT rowid, PersonID, Load, ExerciseName FROM P_MaxTest WHERE CompanyType = 1;",
        "SELECT rowid, Name, IncreaseLoad FROM SCTempl;",
        "SELECT rowid, ID, QelLoadUpdate FROM TrProgs;",
        "SELECT rowid, PersonID, WeightLoss, WeightStart, AULoad FROM SpSet;",
        "INSERT INTO Log (ID, OwnerID, OwnerName, Time, SubjectID,  SubjectType, SubjectName, "
        "TargetType, TargetID, TargetName, ActionID, ActionDescription) VALUES (?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?);",
        "SELECT FileName,FileData FROM SFiles WHERE FileName = ?;",
    };
    for (const char* sql : statements) {
        EXPECT_TRUE(gs::db::Statement(db.get(), sql).ok())
            << sql << ": " << sqlite3_errmsg(db.get());
    }
    // Text keys take NULLs and repeats.
    EXPECT_TRUE(
        gs::db::Exec(db.get(), "INSERT INTO SCTempl (Name) VALUES ('a'), ('a'), (NULL), (NULL);"));
    // The tables already exist by now, so a second call has to fail and say why.
    EXPECT_FALSE(gs::sample::CreateSchema(db.get(), error));
    EXPECT_FALSE(error.empty());
}

// One command line, without the program name, and its expected outcome. For refusals errorPart is
// matched as a substring, so the rest of the message can be reworded freely.
struct ArgumentCase {
    std::vector<std::string> args;
    bool ok;
    const char* errorPart;  // for failures
};

TEST(SampleArguments, AcceptsTheDocumentedFormsAndRefusesTheRest) {
    // Options may stand before or after the file name, with their value attached by "=" or given
    // as the next argument. The numeric limits are tested at their edges: 18446744073709551615 is
    // the largest 64-bit seed, and 2147483648 is one more than a signed 32-bit row count can hold.
    // Help is accepted without an output file.
    const ArgumentCase cases[] = {
        {{"out.s3db"}, true, ""},
        {{"out.s3db", "--rows", "5", "--unit", "lb", "--seed", "18446744073709551615"}, true, ""},
        {{"--rows=5", "--unit=kg", "out.s3db", "--force", "--anomalies"}, true, ""},
        {{"--help"}, true, ""},
        {{}, false, "no output file"},
        {{"a", "b"}, false, "only one output file"},
        {{"out", "--rows"}, false, "--rows needs a value"},
        {{"out", "--rows", "-1"}, false, "--rows"},
        {{"out", "--rows", "12x"}, false, "--rows"},
        {{"out", "--rows", "2147483648"}, false, "--rows"},
        {{"out", "--unit", "KG"}, false, "--unit"},
        {{"out", "--seed", "-1"}, false, "--seed"},
        {{"out", "--seed", ""}, false, "--seed"},
        {{"out", "--force=yes"}, false, "takes no value"},
        {{"out", "--colour"}, false, "unknown option"},
    };
    for (const auto& c : cases) {
        // A fresh result for each case keeps values from an earlier command line from leaking into
        // the next.
        gs::sample::ParsedArguments parsed;
        std::string error;
        const bool ok = gs::sample::ParseArguments(c.args, parsed, error);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(ok, c.ok) << joined << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << joined << error;
        }
    }

    // The table above checks only acceptance and messages, so one full command line is parsed
    // again to see that each value lands in its field.
    gs::sample::ParsedArguments parsed;
    std::string error;
    ASSERT_TRUE(gs::sample::ParseArguments({"out.s3db", "--rows", "5", "--unit", "lb", "--seed",
                                            "18446744073709551615", "--force", "--anomalies"},
                                           parsed, error));
    EXPECT_EQ(parsed.options.path, "out.s3db");
    EXPECT_EQ(parsed.options.rows, 5);
    EXPECT_EQ(parsed.options.unit, gs::Unit::Pounds);
    EXPECT_EQ(parsed.options.seed, UINT64_MAX);
    EXPECT_TRUE(parsed.options.force);
    EXPECT_TRUE(parsed.options.anomalies);
    EXPECT_FALSE(parsed.help);
}

TEST(SampleTool, WritesAFileAndRefusesToOverwriteIt) {
    testsupport::TempDir dir;
    const std::string path = dir.File("tool.s3db");
    const std::vector<std::string> command = {
        GRAMSHIFT_SAMPLE_PATH, path, "--rows", "50", "--unit", "lb", "--seed", "4"};
    const testsupport::ProcessResult written = testsupport::RunToEnd(command);
    EXPECT_EQ(written.exitCode, 0) << testsupport::Describe(written);
    ASSERT_TRUE(fs::exists(path));
    // Each Open call makes its own short-lived connection, and both are closed before the tool
    // runs again.
    EXPECT_EQ(Count(Open(path).get(), "SELECT COUNT(*) FROM HiExercs") +
                  Count(Open(path).get(), "SELECT COUNT(*) FROM TrExercs"),
              gs::sample::PlanRows(50).hiExercs + gs::sample::PlanRows(50).trExercs);
    // Repeats the identical command, so the only thing that has changed is that the output file
    // now exists.
    const testsupport::ProcessResult refused = testsupport::RunToEnd(command);
    // Both conditions are needed: a nonzero code alone is not accepted as a proper refusal unless
    // Exited() also holds.
    EXPECT_TRUE(refused.Exited() && refused.exitCode != 0) << testsupport::Describe(refused);
}

}  // namespace
