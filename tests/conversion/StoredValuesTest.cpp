// Stored values as a real client file may hold them: performed sets without
// planned ones, counts and loads stored as REAL or text, columns declared
// with another type. Each runs through the whole conversion.

#include <gtest/gtest.h>

#include <algorithm>

#include "ClientFixture.h"
#include "conversion/PassTable.h"
#include "conversion/RowConverters.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::ExecSql;
using testsupport::QueryColumn;
using testsupport::RunConversion;
using Values = std::vector<std::string>;

namespace {

// Type and bytes, so NULL, an empty blob and an empty text all differ.
std::string Stored(const std::string& db, const char* table, const char* column, int64_t rowid) {
    // hex() turns NULL into an empty string, so a NULL column still yields "null:", where joining
    // the column itself would make the whole result NULL. An empty blob comes back as "blob:" and
    // the text 'abc' as "text:616263".
    const Values value =
        QueryColumn(db, std::string("SELECT typeof(") + column + ") || ':' || hex(" + column +
                            ") FROM " + table + " WHERE rowid = " + std::to_string(rowid));
    // The expected values all contain a colon, so "no row" can equal none of them and a row that
    // has vanished fails the comparison.
    return value.empty() ? "no row" : value.front();
}

// Compares the whole line, final full stop included: a changed wording or an extra reason in the
// line counts as absent.
bool HasLine(const testsupport::RunResult& result, const std::string& line) {
    return std::find(result.lines.begin(), result.lines.end(), line) != result.lines.end();
}

// Planned (10, 3, -1) and its kilogram form; performed (10, 1, 2, 3, 4) and its.
constexpr char kPlanned[] = "X'0A000300FFFF'";
// Each 16-bit little-endian value becomes a 32-bit one, the first is turned from kilograms into
// grams, and a zero is added at the end. So 0A00 (10) becomes 10270000 (10000), FFFF stays -1 as
// FFFFFFFF, and 6 bytes grow to 16.
constexpr char kPlannedKg[] = "blob:1027000003000000FFFFFFFF00000000";
constexpr char kPerformed[] = "X'0A000100020003000400'";
// The same bytes as kPerformed in the form Stored returns, for cases where the performed blob must
// not be touched.
constexpr char kPerformedAsStored[] = "blob:0A000100020003000400";
// Five 16-bit values become five 32-bit ones plus a closing zero, so 10 bytes grow to 24. Only the
// leading 10 is a load; 1, 2, 3 and 4 are widened but not multiplied.
constexpr char kPerformedKg[] = "blob:102700000100000002000000030000000400000000000000";

struct HiCase {
    const char* name;
    // SQL literals pasted into the INSERT in this order. Expand replaces %S with the planned blob
    // and %P with the performed one.
    const char* values;  // NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData
    const char* planned;
    const char* performed;
    const char* line;  // the listed line, or nullptr
};

// The two sides are judged apart, so a fault on one must not stop the other. A planned set takes 6
// bytes and a performed one 10: in PlannedShort a count of 2 needs 12 bytes but 6 are stored, so
// that side is kept while the performed side converts. In PerformedBeyondItsCount the 2 bytes
// after the first set are dropped. NULL data beside a positive count is listed for the performed
// side but not for the planned one.
const HiCase kHiCases[] = {
    {"PerformedWithoutPlannedCount", "0, 1, X'', %P", "blob:", kPerformedKg, nullptr},
    {"PerformedWithNullPlanned", "NULL, 1, NULL, %P", "null:", kPerformedKg, nullptr},
    {"PerformedWithCountButNoPlannedData", "2, 1, NULL, %P", "null:", kPerformedKg, nullptr},
    {"PlannedTextKeptAsText", "0, 1, 'abc', %P", "text:616263", kPerformedKg, nullptr},
    {"PerformedBeyondItsCount", "0, 1, NULL, X'0A00010002000300040005000600'",
     "null:", kPerformedKg, nullptr},
    {"BothCountsZeroKeepBothBlobs", "0, 0, %S, %P", "blob:0A000300FFFF", kPerformedAsStored,
     nullptr},
    {"PlannedOnlyGivesTheEmptyPerformedForm", "1, 0, %S, NULL", kPlannedKg, "blob:00000000",
     nullptr},
    {"CountsStoredAsRealAndText", "1.0, ' 1 ', %S, %P", kPlannedKg, kPerformedKg, nullptr},
    {"PerformedDataMissing", "1, 1, %S, NULL", kPlannedKg, "null:",
     "Row 10 of HiExercs partly left unchanged: Perf_ExerciseData is NULL but Perf_NOfSets > 0."},
    {"PlannedShort", "2, 1, %S, %P", "blob:0A000300FFFF", kPerformedKg,
     "Row 10 of HiExercs partly left unchanged: ExerciseData shorter than NOfSets requires."},
    {"PerformedCountNotWhole", "0, '1 set', NULL, %P", "null:", kPerformedAsStored,
     "Row 10 of HiExercs left unchanged: Perf_NOfSets is not a whole number."},
    {"NegativePerformedCount", "1, -1, %S, %P", kPlannedKg, kPerformedAsStored,
     "Row 10 of HiExercs partly left unchanged: negative Perf_NOfSets."},
};

std::string Expand(std::string text) {
    for (const auto& [mark, value] : {std::pair{"%S", kPlanned}, std::pair{"%P", kPerformed}}) {
        // Searches again from the start after each replacement. This ends because the inserted
        // literals contain no percent sign; a value containing its own mark would loop forever.
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, value);
    }
    return text;
}

// With a trigger SQLite collects the rows before writing them, and the values
// are read again by rowid: both ways must write the same.
class HiExercsSides : public ::testing::TestWithParam<bool> {};

}  // namespace

// A case replaces the fixture's table, adds one row with ID 10, converts the file and then checks
// both blobs and the listed lines. The fixture is created anew for each case, so no case sees
// another's rows.
TEST_P(HiExercsSides, PlannedAndPerformedSetsConvertEachOnItsOwn) {
    for (const HiCase& c : kHiCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        // No declared types: counts and blobs keep the type they are given.
        ExecSql(db,
                "DROP TABLE HiExercs; CREATE TABLE HiExercs (ID INTEGER PRIMARY KEY, VisitID, "
                "ExerciseName, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData, "
                "ParametersData, CompanyID);"
                "INSERT INTO HiExercs (ID, VisitID, NOfSets, Perf_NOfSets, ExerciseData, "
                "Perf_ExerciseData, CompanyID) VALUES (10, 1, " +
                    Expand(c.values) + ", 1);");
        // The trigger writes to a table of its own, so it forces the rows to be collected without
        // changing HiExercs. The expected results are the same with and without it.
        if (GetParam()) {
            ExecSql(db,
                    "CREATE TABLE Seen (n INTEGER); CREATE TRIGGER w AFTER UPDATE ON HiExercs "
                    "BEGIN INSERT INTO Seen VALUES (NEW.ID); END;");
        }

        const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

        // A failed assertion leaves the whole test, so the remaining cases do not run; the trace
        // names the case that stopped it.
        ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
        EXPECT_EQ(Stored(db, "HiExercs", "ExerciseData", 10), c.planned);
        EXPECT_EQ(Stored(db, "HiExercs", "Perf_ExerciseData", 10), c.performed);
        if (c.line) {
            EXPECT_TRUE(HasLine(result, c.line)) << c.line;
        } else {
            // With no line expected, the search is for the row's prefix, so a complaint about row
            // 10 of this table fails the case whatever reason it gives.
            for (const std::string& line : result.lines)
                EXPECT_EQ(line.find("Row 10 of HiExercs"), std::string::npos) << line;
        }
    }
}

// Bool() runs the test once with false, without the trigger, and once with true.
INSTANTIATE_TEST_SUITE_P(WrittenAsReadAndCollectedFirst, HiExercsSides, ::testing::Bool());

// The row loop writes with the pass's own UPDATE: a blob bound as kept stays
// exactly as stored, whatever its type.
TEST(HiExercsUpdate, AKeptBlobStaysByteForByte) {
    testsupport::TempDir dir;
    const std::string path = dir.File("client.s3db");
    ExecSql(path,
            "CREATE TABLE HiExercs (ExerciseData, Perf_ExerciseData);"
            "INSERT INTO HiExercs VALUES (NULL, X'01'), (X'', X'02'), ('text', X'03'),"
            " (X'0A0B', X'04');");
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    // The pass is picked by position, so the name check below stops the test if the order of
    // kPasses changes.
    const gs::ConversionPass& pass = gs::kPasses[1];
    ASSERT_STREQ(pass.table, "HiExercs");
    gs::db::Statement update(db.get(), gs::StatementsOf(pass).update);
    ASSERT_TRUE(update);
    gs::RowValues values;
    // Index 0 is ExerciseData and index 1 is Perf_ExerciseData, as the final query shows. The
    // first is marked as kept and given no bytes; the second gets two bytes that differ from all
    // the stored ones, so each row proves that the UPDATE really wrote.
    values.keep[0] = true;
    values.blobs[1] = {0xEE, 0xFF};
    for (int64_t rowid = 1; rowid <= 4; ++rowid) {
        // BindLoads returns the number of the first parameter after those it bound. The two blobs
        // take 1 and 2, which leaves 3 for the rowid.
        const int rowidParameter = gs::BindLoads(update, pass, values);
        ASSERT_EQ(rowidParameter, 3);
        ASSERT_TRUE(update.bindInt64(rowidParameter, rowid));
        ASSERT_EQ(update.step(), SQLITE_DONE);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next round depends on this.
        update.reset();
    }
    // The left part must still show NULL, the empty blob, the text and the blob with their own
    // types, while the right part is EEFF in all four rows.
    EXPECT_EQ(QueryColumn(path,
                          "SELECT typeof(ExerciseData) || ':' || hex(ExerciseData) || ' ' "
                          "|| hex(Perf_ExerciseData) FROM HiExercs ORDER BY rowid"),
              (Values{"null: EEFF", "blob: EEFF", "text:74657874 EEFF", "blob:0A0B EEFF"}));
}

namespace {

struct ScalarCase {
    const char* stored;  // SQL literal
    // The type is part of the expectation: a converted load becomes an integer even if it was
    // text, while a refused one keeps its type as well as its value.
    const char* after;   // typeof:value after a kilogram conversion
    // Holds the column and the reason without the final full stop, which the test adds when it
    // builds the line.
    const char* why;     // the listed reason, or nullptr
};

// An untyped column keeps what it is given, so every stored form is seen.
const ScalarCase kScalarCases[] = {
    {"5", "integer:5000", nullptr},
    {"5.0", "integer:5000", nullptr},
    {"-2.0", "integer:-2000", nullptr},
    {"'5'", "integer:5000", nullptr},
    {"' 5 '", "integer:5000", nullptr},
    {"'+7'", "integer:7000", nullptr},
    {"'-7'", "integer:-7000", nullptr},
    {"'007'", "integer:7000", nullptr},
    {"NULL", "integer:0", nullptr},
    {"5.5", "real:5.5", "QelLoadUpdate is not a whole number"},
    {"'abc'", "text:abc", "QelLoadUpdate is not a whole number"},
    {"'5kg'", "text:5kg", "QelLoadUpdate is not a whole number"},
    {"'5.0'", "text:5.0", "QelLoadUpdate is not a whole number"},
    {"''", "text:", "QelLoadUpdate is not a whole number"},
    {"' '", "text: ", "QelLoadUpdate is not a whole number"},
    {"'-'", "text:-", "QelLoadUpdate is not a whole number"},
    {"'1 2'", "text:1 2", "QelLoadUpdate is not a whole number"},
    {"X'35'", "blob:5", "QelLoadUpdate is not a whole number"},
    {"1e300", "real:1.0e+300", "QelLoadUpdate does not fit in 32 bits as grams"},
    {"'99999999999999999999'", "text:99999999999999999999",
     "QelLoadUpdate does not fit in 32 bits as grams"},
    {"'3000000'", "text:3000000", "QelLoadUpdate does not fit in 32 bits as grams"},
};

}  // namespace

// All cases go through one conversion, one row each. The text '5' becomes the integer 5000, but
// '3000000' would be 3,000,000,000 grams, above the 32-bit limit of 2,147,483,647, so it stays as
// text. A REAL 5.0 is accepted while the text '5.0' is not: text must consist of digits with an
// optional sign and surrounding spaces.
TEST(StoredLoads, AWholeNumberConvertsHoweverItIsStoredAndNothingElseDoes) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    std::string insert =
        "DROP TABLE TrProgs; CREATE TABLE TrProgs (ID INTEGER PRIMARY KEY, "
        "Name TEXT, QelLoadUpdate);";
    for (size_t i = 0; i < std::size(kScalarCases); ++i) {
        // IDs start at 1, so case i is row i + 1. ID is the table's rowid, which makes it the
        // number used in the listed lines too.
        insert += "INSERT INTO TrProgs VALUES (" + std::to_string(i + 1) + ", 'P', " +
                  kScalarCases[i].stored + ");";
    }
    ExecSql(db, insert);

    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    const Values after = QueryColumn(
        db, "SELECT typeof(QelLoadUpdate) || ':' || QelLoadUpdate FROM TrProgs ORDER BY ID");
    // The loop below indexes both lists together, so a lost or added row must stop the test here.
    ASSERT_EQ(after.size(), std::size(kScalarCases));
    for (size_t i = 0; i < std::size(kScalarCases); ++i) {
        const ScalarCase& c = kScalarCases[i];
        EXPECT_EQ(after[i], c.after) << c.stored;
        const std::string line = "Row " + std::to_string(i + 1) +
                                 " of TrProgs left unchanged: " + (c.why ? c.why : "") + ".";
        EXPECT_EQ(HasLine(result, line), c.why != nullptr) << c.stored << ": " << line;
    }
}

// The declared type decides what the engine keeps of the INTEGER written:
// TEXT keeps '5000', REAL keeps 5000.0. Both are the gram value; a TEXT
// column's '5' must not stay in kilograms inside a file marked "gram".
TEST(StoredLoads, ColumnsDeclaredTextOrRealConvert) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    ExecSql(db,
            "DROP TABLE P_MaxTest; CREATE TABLE P_MaxTest (PersonID INTEGER, "
            "ExerciseName TEXT, Load TEXT, CompanyType INTEGER);"
            "INSERT INTO P_MaxTest VALUES (1, 'Squat', '5', 1), (2, 'Squat', 'heavy', 1);"
            "DROP TABLE SCTempl; CREATE TABLE SCTempl (Name TEXT, IncreaseLoad REAL);"
            "INSERT INTO SCTempl VALUES ('A', 5), ('B', 2.5);");

    // Five pounds are 5 x 453.59237 = 2267.96 grams, which rounds to the 2268 expected in both
    // tables.
    const auto result = RunConversion(db, {.unit = gs::Unit::Pounds});

    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    // The load that cannot convert does not hold back the row before it: 'heavy' stays while '5'
    // becomes grams.
    EXPECT_EQ(QueryColumn(db, "SELECT typeof(Load) || ':' || Load FROM P_MaxTest ORDER BY rowid"),
              (Values{"text:2268", "text:heavy"}));
    // The REAL column had already turned the inserted 5 into 5.0, so this also covers a whole
    // number read back as floating point.
    EXPECT_EQ(QueryColumn(db,
                          "SELECT typeof(IncreaseLoad) || ':' || IncreaseLoad FROM SCTempl "
                          "ORDER BY rowid"),
              (Values{"real:2268.0", "real:2.5"}));
    // Neither table declares an integer key, so the row number is SQLite's implicit rowid, here
    // the order of insertion.
    EXPECT_TRUE(HasLine(result, "Row 2 of P_MaxTest left unchanged: Load is not a whole number."));
    EXPECT_TRUE(
        HasLine(result, "Row 2 of SCTempl left unchanged: IncreaseLoad is not a whole number."));
}

// The limits are not symmetric: -2^63 fits in 64 bits but 2^63 does not, and both are exact as
// doubles. A range check that rounds INT64_MAX up to 2^63 and accepts equality would let the
// second one through.
TEST(ReadWholeNumber, Int64Limits) {
    struct Case {
        int type;
        double real;
        const char* text;
        gs::WholeNumber result;
        int64_t value;
    };
    // A fraction, an infinity and a NaN are NotWhole, while a whole value beyond the range is
    // OutOfRange; the two lead to different listed reasons. A blob is NotWhole even if its byte is
    // a digit.
    const Case cases[] = {
        {SQLITE_TEXT, 0, "9223372036854775807", gs::WholeNumber::Yes, INT64_MAX},
        {SQLITE_TEXT, 0, "-9223372036854775808", gs::WholeNumber::Yes, INT64_MIN},
        {SQLITE_TEXT, 0, "9223372036854775808", gs::WholeNumber::OutOfRange, 0},
        {SQLITE_TEXT, 0, "-9223372036854775809", gs::WholeNumber::OutOfRange, 0},
        {SQLITE_FLOAT, -9223372036854775808.0, "", gs::WholeNumber::Yes, INT64_MIN},
        {SQLITE_FLOAT, 9223372036854775808.0, "", gs::WholeNumber::OutOfRange, 0},
        {SQLITE_FLOAT, -0.0, "", gs::WholeNumber::Yes, 0},
        {SQLITE_FLOAT, 0.5, "", gs::WholeNumber::NotWhole, 0},
        {SQLITE_FLOAT, std::numeric_limits<double>::infinity(), "", gs::WholeNumber::NotWhole, 0},
        {SQLITE_FLOAT, std::numeric_limits<double>::quiet_NaN(), "", gs::WholeNumber::NotWhole, 0},
        {SQLITE_BLOB, 0, "5", gs::WholeNumber::NotWhole, 0},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        // The second argument is the integer form of the value; it stays 0 because no case here
        // has the INTEGER type.
        EXPECT_EQ(gs::ReadWholeNumber(c.type, 0, c.real, c.text, value), c.result)
            << c.text << " " << c.real;
        // The output is checked only on Yes, so callers should not rely on what it holds after
        // another result.
        if (c.result == gs::WholeNumber::Yes) {
            EXPECT_EQ(value, c.value) << c.text << " " << c.real;
        }
    }
}
