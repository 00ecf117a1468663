// A row of P_MaxTest, SCTempl, TrProgs or SpSet converts each of its loads on
// its own: a load that cannot convert keeps its stored value and is listed
// with its column, while the row's other loads become grams. Each case runs
// the three ways a pass can write (one statement writing each row as it reads
// it, one statement whose rows are collected first, row by row), then the
// proof checks the result and refuses it once any one load is wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ClientFixture.h"
#include "conversion/proof/Verification.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::ExecSql;
using testsupport::QueryColumn;
using Values = std::vector<std::string>;

namespace {

// One scalar table of the fixture: how a row at rowid 10 is added (its loads
// follow, in `loads` order) and its load columns.
struct ScalarTable {
    const char* name;
    const char* insertPrefix;
    Values loads;
};

const ScalarTable kP_MaxTest{
    "P_MaxTest",
    "INSERT INTO P_MaxTest (rowid, PersonID, CompanyType, Load) VALUES (10, 3, 1, ",
    {"Load"}};
const ScalarTable kSCTempl{"SCTempl",
                           "INSERT INTO SCTempl (rowid, Name, IncreaseLoad) VALUES (10, 'T', ",
                           {"IncreaseLoad"}};
const ScalarTable kTrProgs{"TrProgs",
                           "INSERT INTO TrProgs (ID, Name, QelLoadUpdate) VALUES (10, 'T', ",
                           {"QelLoadUpdate"}};
const ScalarTable kSpSet{
    "SpSet",
    "INSERT INTO SpSet (rowid, PersonID, WeightLoss, WeightStart, AULoad) VALUES (10, 3, ",
    {"WeightLoss", "WeightStart", "AULoad"}};

struct ScalarRowCase {
    const char* name;
    const ScalarTable* table;
    gs::Unit unit;
    const char* stored;  // the loads as SQL literals, in the table's load order
    Values after;        // typeof:value of each load after the conversion
    const char* line;    // the row's listed line
};

// 2147484 kg and 4734391 lb are the smallest loads whose grams do not fit in 32 bits.
const ScalarRowCase kCases[] = {
    {"MaxTestLoadTooLarge",
     &kP_MaxTest,
     gs::Unit::Kilograms,
     "2147484",
     {"integer:2147484"},
     "Row 10 of P_MaxTest left unchanged: Load does not fit in 32 bits as grams."},
    {"TemplateIncreaseFractional",
     &kSCTempl,
     gs::Unit::Kilograms,
     "2.5",
     {"real:2.5"},
     "Row 10 of SCTempl left unchanged: IncreaseLoad is not a whole number."},
    {"ProgramLoadWithUnitText",
     &kTrProgs,
     gs::Unit::Pounds,
     "'80kg'",
     {"text:80kg"},
     "Row 10 of TrProgs left unchanged: QelLoadUpdate is not a whole number."},
    {"SetWeightLossTooLarge",
     &kSpSet,
     gs::Unit::Kilograms,
     "2147484, 80, 12",
     {"integer:2147484", "integer:80000", "integer:12000"},
     "Row 10 of SpSet partly left unchanged: WeightLoss does not fit in 32 bits as grams."},
    {"SetWeightStartFractionalBesideNullAndText",
     &kSpSet,
     gs::Unit::Kilograms,
     "NULL, 80.5, '7'",
     {"integer:0", "real:80.5", "integer:7000"},
     "Row 10 of SpSet partly left unchanged: WeightStart is not a whole number."},
    {"SetAULoadTooLargeInPoundsOnly",
     &kSpSet,
     gs::Unit::Pounds,
     "2147484, 10, 4734391",
     {"integer:974082368", "integer:4536", "integer:4734391"},
     "Row 10 of SpSet partly left unchanged: AULoad does not fit in 32 bits as grams."},
    {"SetTwoOfThreeKept",
     &kSpSet,
     gs::Unit::Kilograms,
     "-1e300, 3.0, X'35'",
     {"real:-1.0e+300", "integer:3000", "blob:5"},
     "Row 10 of SpSet partly left unchanged: WeightLoss does not fit in 32 bits as grams, "
     "AULoad is not a whole number."},
    {"SetNoneConverts",
     &kSpSet,
     gs::Unit::Kilograms,
     "'5 kg', -2147484, 'heavy'",
     {"text:5 kg", "integer:-2147484", "text:heavy"},
     "Row 10 of SpSet left unchanged: WeightLoss is not a whole number, WeightStart does not "
     "fit in 32 bits as grams, AULoad is not a whole number."},
};

enum class Way { AsRead, CollectedFirst, RowByRow };

Values Loads(const std::string& path, const ScalarTable& table) {
    Values values;
    for (const std::string& column : table.loads) {
        const Values value = QueryColumn(path, "SELECT typeof(" + column + ") || ':' || " + column +
                                                   " FROM " + table.name + " WHERE rowid = 10");
        values.push_back(value.empty() ? "no row" : value.front());
    }
    return values;
}

gs::proof::ProofResult ProveAgainst(const std::string& converted, const std::string& backup,
                                    gs::Unit unit) {
    auto after = gs::db::OpenConnection(converted, SQLITE_OPEN_READONLY);
    auto before = gs::db::OpenConnection(backup, SQLITE_OPEN_READONLY);
    return gs::proof::Prove({after.get(), before.get()}, unit);
}

// Whether the proof names the column of the table's row 10.
bool Names(const gs::proof::ProofResult& proof, const ScalarTable& table,
           const std::string& column) {
    return std::any_of(proof.differences.begin(), proof.differences.end(), [&](const auto& d) {
        return d.table == table.name && d.rowid == 10 && d.what.rfind(column + " ", 0) == 0;
    });
}

std::string Sentences(const gs::proof::ProofResult& proof) {
    std::string text;
    for (const std::string& sentence : proof.Sentences()) text += sentence + "\n";
    return text;
}

class ScalarRows : public ::testing::TestWithParam<Way> {};

}  // namespace

TEST_P(ScalarRows, EachLoadConvertsOnItsOwnAndTheProofExpectsExactlyThat) {
    for (const ScalarRowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ScalarTable& table = *c.table;
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        const std::string backup = dir.File("backup.s3db");
        fixture::Create(db);
        ExecSql(db, std::string(table.insertPrefix) + c.stored + ");");
        if (GetParam() == Way::CollectedFirst) {
            // Any trigger on the table makes the engine collect the rows before
            // writing them; this one leaves the rest of the file as it was.
            ExecSql(db, std::string("CREATE TRIGGER w AFTER UPDATE ON ") + table.name +
                            " BEGIN SELECT 1; END;");
        }
        std::filesystem::copy_file(db, backup);

        const auto result = testsupport::RunConversion(
            db, {.unit = c.unit, .rowByRow = GetParam() == Way::RowByRow});

        ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
        EXPECT_EQ(Loads(db, table), c.after);
        EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), c.line), 1) << c.line;
        const auto proof = ProveAgainst(db, backup, c.unit);
        EXPECT_TRUE(proof.ok()) << Sentences(proof);

        // Any one load wrong is refused, by its column: a converted load left
        // as stored (the whole row kept), or a kept load written over.
        const Values stored = Loads(backup, table);
        for (size_t i = 0; i < table.loads.size(); ++i) {
            const std::string& column = table.loads[i];
            SCOPED_TRACE(column);
            const std::string wrong = dir.File("wrong-" + column + ".s3db");
            std::filesystem::copy_file(db, wrong);
            const bool kept = stored[i] == c.after[i];
            ExecSql(
                wrong,
                "ATTACH '" + backup + "' AS b; UPDATE " + table.name + " SET " + column + " = " +
                    (kept ? std::string("0")
                          : "(SELECT " + column + " FROM b." + table.name + " WHERE rowid = 10)") +
                    " WHERE rowid = 10;");
            const auto refused = ProveAgainst(wrong, backup, c.unit);
            EXPECT_FALSE(refused.ok());
            EXPECT_EQ(refused.differenceCount, 1) << Sentences(refused);
            EXPECT_TRUE(Names(refused, table, column)) << Sentences(refused);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeWaysOfWriting, ScalarRows,
                         ::testing::Values(Way::AsRead, Way::CollectedFirst, Way::RowByRow),
                         [](const auto& way) {
                             switch (way.param) {
                                 case Way::AsRead:
                                     return "OneStatement";
                                 case Way::CollectedFirst:
                                     return "OneStatementRowsCollectedFirst";
                                 default:
                                     return "RowByRow";
                             }
                         });
