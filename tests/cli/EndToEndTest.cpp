// The real binaries, run as a user would run them.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "database/QelDatabase.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

using testsupport::ProcessResult;
using testsupport::RunToEnd;

// Both paths are macros that have to be defined when the tests are compiled, so the tests run
// exactly those programs and do not search PATH.
const std::string kCli = GRAMSHIFT_CLI_PATH;
const std::string kSample = GRAMSHIFT_SAMPLE_PATH;

// The fixed seed keeps the generated rows the same from run to run. A failed ASSERT leaves only
// this helper, not the test that called it, so a test goes on after a failed sample and reports
// further failures.
void MakeSample(const std::string& path, int rows, const char* unit) {
    const ProcessResult r = RunToEnd({kSample, path, "--rows", std::to_string(rows), "--unit", unit,
                                      "--seed", "5", "--anomalies", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Output that does not parse is recorded as a failure together with both streams, and a null value
// is returned. On a null value value() and at() throw, which fails the test, whereas reading a
// missing key of a const object with [] is undefined.
nlohmann::json Json(const ProcessResult& r) {
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << r.out << "\n" << r.err;
        return {};
    }
}

using testsupport::Describe;

// "Row 17 of TrExercs left unchanged: ..." lines of a conversion, and the
// "partly left unchanged" ones of rows converted in part.
std::set<std::pair<std::string, int64_t>> LeftUnchanged(const nlohmann::json& actions) {
    // Groups 1 and 2 are the rowid and the table, so "Row 17 of TrExercs left unchanged: ..."
    // yields ("TrExercs", 17). The whole line must match, so other action lines are passed over.
    static const std::regex line(R"(^Row (\d+) of (\w+) (?:partly )?left unchanged: .*)");
    std::set<std::pair<std::string, int64_t>> rows;
    for (const auto& a : actions) {
        std::smatch m;
        // The text needs a variable of its own because the match results point into it.
        const std::string text = a.get<std::string>();
        if (std::regex_match(text, m, line)) rows.emplace(m[2], std::stoll(m[1]));
    }
    return rows;
}

// The parameter is the unit that the sample is written in; the whole round runs once for each
// unit.
class EndToEnd : public testing::TestWithParam<const char*> {};

// The steps build on each other: inspect predicts, convert acts, verify compares with the backup,
// and a second convert is refused. The same backup then serves to find a single altered load.
TEST_P(EndToEnd, InspectConvertVerifyAndRefuseASecondRun) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    const std::string backup = dir.File("qel_db_backup_.qel.s3db");
    const std::string unit = GetParam();
    MakeSample(db, 3000, unit.c_str());
    const std::string original = testsupport::DigestDatabase(db);

    // The list of anomalies is later compared in full with the conversion's lines, so the limit of
    // 0 has to leave it uncut.
    const ProcessResult inspect = RunToEnd({kCli, "inspect", db, "--json", "--limit", "0"});
    ASSERT_EQ(inspect.exitCode, 0) << Describe(inspect);
    const nlohmann::json report = Json(inspect);
    EXPECT_EQ(report["unit"], unit);
    EXPECT_FALSE(report["alreadyConverted"].get<bool>());
    EXPECT_GT(report["anomalies"].get<int>(), 0);
    // Inspecting must leave the database as it was, which also keeps the digest valid as the
    // reference for the backup.
    EXPECT_EQ(testsupport::DigestDatabase(db), original);

    const ProcessResult convert = RunToEnd({kCli, "convert", db, "--yes", "--json"});
    ASSERT_EQ(convert.exitCode, 0) << Describe(convert);
    const nlohmann::json converted = Json(convert);
    EXPECT_EQ(converted["outcome"], "completed");
    EXPECT_EQ(converted["unit"], unit);
    EXPECT_EQ(converted["backup"], backup);
    EXPECT_EQ(converted["totalRows"], report["totalRows"]);
    EXPECT_EQ(converted["rowsDone"], report["totalRows"]);
    EXPECT_EQ(testsupport::DigestDatabase(backup), original);

    // Inspect named exactly the rows the conversion left unchanged.
    std::set<std::pair<std::string, int64_t>> predicted;
    for (const auto& table : report["tables"])
        for (const auto& row : table["anomalyRows"])
            predicted.emplace(table["table"].get<std::string>(), row["rowid"].get<int64_t>());
    EXPECT_EQ(LeftUnchanged(converted["actions"]), predicted);

    const ProcessResult verify = RunToEnd({kCli, "verify", db, backup});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
    EXPECT_NE(verify.out.find("Proven"), std::string::npos);

    // The converted marker stops the second run with code 3; a second pass would multiply the
    // loads again.
    const ProcessResult again = RunToEnd({kCli, "convert", db, "--yes"});
    EXPECT_EQ(again.exitCode, 3) << Describe(again);
    EXPECT_NE(again.err.find("Database has already been converted!"), std::string::npos);

    // One load changed after the conversion is found.
    testsupport::ExecSql(db,
                         "UPDATE SCTempl SET IncreaseLoad = IncreaseLoad + 1 "
                         "WHERE rowid = (SELECT MIN(rowid) FROM SCTempl)");
    // One gram more in one row is the smallest possible change, and it has to show up as exactly
    // one difference.
    const ProcessResult tampered = RunToEnd({kCli, "verify", db, backup, "--json"});
    EXPECT_EQ(tampered.exitCode, 1) << Describe(tampered);
    // at() rather than []: a missing entry must fail the test, not crash it.
    const nlohmann::json differences = Json(tampered);
    ASSERT_TRUE(differences.is_object()) << Describe(tampered);
    // The default of -1 can never equal 1, so a report without the count fails.
    EXPECT_EQ(differences.value("differenceCount", -1), 1);
    ASSERT_EQ(differences.at("differences").size(), 1u) << Describe(tampered);
    EXPECT_EQ(differences.at("differences").at(0).at("table"), "SCTempl");
}

INSTANTIATE_TEST_SUITE_P(Units, EndToEnd, testing::Values("kg", "lb"));

// Something inside the transaction alters a converted load after the passes
// (here a trigger on the converted marker): the proof against the backup refuses the
// commit, and the file stays exactly as it was.
TEST(EndToEndProof, AWriteAlteredAfterThePassesIsCaughtBeforeCommit) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    MakeSample(db, 2000, "kg");
    // The marker table is created in advance so that the trigger can be attached to it. It has no
    // rows, so the file does not yet count as converted; the conversion's own insert into it then
    // sets off the change.
    testsupport::ExecSql(db,
                         "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT);"
                         "CREATE TRIGGER tamper AFTER INSERT ON QelDBSettings BEGIN "
                         "UPDATE SpSet SET WeightLoss = WeightLoss + 1 "
                         "WHERE rowid = (SELECT max(rowid) FROM SpSet); END;");
    const std::string before = testsupport::DigestDatabase(db);

    const ProcessResult convert = RunToEnd({kCli, "convert", db, "--yes", "--json"});
    EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
    const nlohmann::json report = Json(convert);
    EXPECT_EQ(report.value("outcome", ""), "failed");
    // The default is the opposite of what is expected, so a report that lacks the field fails
    // instead of passing by accident.
    EXPECT_FALSE(report.value("proven", true));
    const std::string reason = report.value("failureReason", "");
    EXPECT_EQ(
        reason.rfind("The conversion could not be proven against the backup: SpSet rowid ", 0), 0u)
        << reason;
    EXPECT_NE(reason.find("WeightLoss"), std::string::npos) << reason;
    // Has to hold before the next line, which reads the key from a const object.
    ASSERT_TRUE(report.contains("actions"));
    const auto& actions = report["actions"];
    EXPECT_NE(std::find(actions.begin(), actions.end(), "Proving the result against the backup..."),
              actions.end());
    // The last action must be the cancelling, which shows that the proof ran inside the
    // transaction and that its failure undid it.
    EXPECT_EQ(actions.back(), "Canceling changes.");
    EXPECT_EQ(testsupport::DigestDatabase(db), before);

    // The same file without the tampering converts, proven.
    testsupport::ExecSql(db, "DROP TRIGGER tamper;");
    const ProcessResult again = RunToEnd({kCli, "convert", db, "--yes"});
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    EXPECT_NE(again.out.find("The result was proven against the backup before it was committed."),
              std::string::npos)
        << Describe(again);
}

// Triggers a client database may carry. The rows a change log gains because
// the conversion updated a logged table are the conversion's own: counted,
// named, proven. A row changed in a table or added to one that no update
// trigger fills still fails the proof, and nothing is committed.
TEST(EndToEndProof, RowsTheDatabasesOwnTriggersAddAreCountedAndOthersStillFail) {
    // One database with its triggers. Where loggedTable is given, the change log exists before sql
    // runs, so the updates in sql already leave rows in it; those rows are then also part of the
    // backup.
    struct Case {
        const char* name;
        const char* loggedTable;  // given to the database layer's CreateChangeLog; null none
        const char* sql;          // run after it
        const char* failure;      // the start of the proof's reason; null when it proves
    };
    const Case cases[] = {
        {"a change log on TrProgs", "TrProgs", "UPDATE TrProgs SET Name = Name WHERE rowid = 1;",
         nullptr},
        {"a change log on an exercise table", "TrExercs",
         "UPDATE TrExercs SET ExerciseName = ExerciseName WHERE rowid = 1;", nullptr},
        // Its cleanup trigger removes the two rows logged two days ago at the
        // conversion's first log row; the third, recent, stays.
        {"a change log whose first rows are more than a day old", "TrProgs",
         "UPDATE TrProgs SET Name = Name WHERE rowid <= 3;"
         "UPDATE Change_Log SET TimeStamp = TimeStamp - 2 WHERE ID <= 2;",
         nullptr},
        {"a trigger that also rewrites a logged row", "TrProgs",
         "UPDATE TrProgs SET Name = Name WHERE rowid = 1;"
         "CREATE TRIGGER rewrite AFTER UPDATE ON TrProgs BEGIN "
         "UPDATE Change_Log SET Event = 'X' WHERE ID = 1; END;",
         "Change_Log rowid 1: Event changed from 'U' to 'X'"},
        {"rows added to a table no update trigger fills", nullptr,
         "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT); CREATE TABLE Audit (Note TEXT);"
         "CREATE TRIGGER audit AFTER INSERT ON QelDBSettings BEGIN "
         "INSERT INTO Audit VALUES ('marked'); END;",
         "Audit rowid 1: row not in the backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string db = dir.File("qel.s3db");
        const std::string backup = dir.File("qel_db_backup_.qel.s3db");
        MakeSample(db, 300, "kg");
        if (c.loggedTable) {
            // The layer goes out of scope before the case's SQL runs on the same file.
            // CreateChangeLog is expected to return false here.
            CQelDatabase_SQLite layer("Qel Database v.3.0");
            ASSERT_TRUE(layer.Open(db.c_str()));
            ASSERT_FALSE(layer.CreateChangeLog(c.loggedTable));
        }
        testsupport::ExecSql(db, c.sql);
        const std::string before = testsupport::DigestDatabase(db);
        const auto logRows = [&db] {
            return std::stoll(
                testsupport::QueryColumn(db, "SELECT count(*) FROM Change_Log").at(0));
        };
        // The counts are taken before the conversion. Rows older than one day are counted apart
        // because the cleanup trigger will remove them while the conversion adds its own.
        const int64_t logged = c.loggedTable ? logRows() : 0;
        const int64_t old =
            c.loggedTable
                ? std::stoll(testsupport::QueryColumn(db,
                                                      "SELECT count(*) FROM Change_Log WHERE "
                                                      "TimeStamp < julianday('now', '-1 days')")
                                 .at(0))
                : 0;
        // The newest row from before the conversion. It is in the backup and too recent for the
        // cleanup, so changing it later must show as a difference and cannot pass as an added row.
        const std::string lastLogged =
            c.loggedTable ? testsupport::QueryColumn(db, "SELECT max(ID) FROM Change_Log").at(0)
                          : "";

        const ProcessResult inspect = RunToEnd({kCli, "inspect", db, "--json"});
        ASSERT_EQ(inspect.exitCode, 0) << Describe(inspect);
        const nlohmann::json warned = Json(inspect).value("triggerTables", nlohmann::json::array());
        // The audit case has only an insert trigger on the marker table, so inspect has no table
        // to warn of; the warning concerns what updating the loads will set off.
        EXPECT_EQ(warned.size(), c.loggedTable ? 1u : 0u) << inspect.out;
        if (c.loggedTable) {
            // front() of an empty array is undefined, so an empty list is turned into values that
            // fail the comparison.
            EXPECT_EQ(warned.empty() ? "" : warned.front().value("table", ""), "Change_Log");
            EXPECT_EQ(warned.empty() ? nlohmann::json()
                                     : warned.front().value("cleanupTriggers", nlohmann::json()),
                      nlohmann::json({"Change_Log_cleanup_trigger"}));
            EXPECT_NE(
                RunToEnd({kCli, "inspect", db})
                    .out.find(
                        "Warning: the database's triggers will add rows to Change_Log when the "
                        "loads are updated (update triggers on " +
                        std::string(c.loggedTable) +
                        ") and may remove older rows from it (Change_Log_cleanup_trigger); a "
                        "conversion counts them\n"),
                std::string::npos);
        }

        const ProcessResult convert = RunToEnd({kCli, "convert", db, "--yes", "--json"});
        const nlohmann::json report = Json(convert);
        // The failing cases end here with the file as it was. The checks below assume a committed
        // conversion and would have nothing to look at.
        if (c.failure) {
            EXPECT_EQ(convert.exitCode, 1) << Describe(convert);
            EXPECT_EQ(
                report.value("failureReason", "")
                    .rfind(std::string("The conversion could not be proven against the backup: ") +
                               c.failure,
                           0),
                0u)
                << report.value("failureReason", "");
            EXPECT_EQ(testsupport::DigestDatabase(db), before);
            continue;
        }
        ASSERT_EQ(convert.exitCode, 0) << Describe(convert);
        EXPECT_TRUE(report.value("proven", false));
        // Removed rows hide added ones in the plain difference, so they are put back. With 3 rows
        // before, 2 of them old, and 50 added, the table ends with 51: 51 - 3 + 2 = 50.
        const int64_t added = logRows() - logged + old;
        // Besides showing that the triggers fired, this keeps the count fit for the plural wording
        // of the line expected below.
        ASSERT_GT(added, 1);
        const std::string line =
            "Change_Log: " + std::to_string(added) + " rows added" +
            (old > 0 ? " and " + std::to_string(old) + " old rows removed" : "") +
            " by the database's own triggers";
        const auto& actions = report.at("actions");
        EXPECT_NE(std::find(actions.begin(), actions.end(), line), actions.end()) << convert.out;

        const ProcessResult verify = RunToEnd({kCli, "verify", db, backup});
        EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
        EXPECT_NE(verify.out.find(line + "\n"), std::string::npos) << verify.out;
        const ProcessResult verifyJson = RunToEnd({kCli, "verify", db, backup, "--json"});
        EXPECT_EQ(Json(verifyJson).value("triggerRows", nlohmann::json::object()),
                  nlohmann::json({{"Change_Log", added}}));
        // When nothing was removed, a report without this key and one with an empty object both
        // pass.
        EXPECT_EQ(Json(verifyJson).value("triggerRemovedRows", nlohmann::json::object()),
                  old > 0 ? nlohmann::json({{"Change_Log", old}}) : nlohmann::json::object());

        // A logged row changed after the conversion is no trigger's doing.
        testsupport::ExecSql(db,
                             "UPDATE Change_Log SET Event = 'X' WHERE ID = " + lastLogged + ";");
        const ProcessResult tampered = RunToEnd({kCli, "verify", db, backup});
        EXPECT_EQ(tampered.exitCode, 1) << Describe(tampered);
        EXPECT_NE(
            tampered.out.find("DIFFERENCE Change_Log rowid " + lastLogged + ": Event changed"),
            std::string::npos)
            << tampered.out;
    }
}

// Leaving out the backup is allowed and still ends with code 0, but the output has to say that the
// proof did not take place, and no line may suggest that it did.
TEST(EndToEndProof, WithoutABackupTheResultIsSaidToBeUnproven) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    MakeSample(db, 500, "lb");
    const ProcessResult convert = RunToEnd({kCli, "convert", db, "--yes", "--no-backup"});
    EXPECT_EQ(convert.exitCode, 0) << Describe(convert);
    EXPECT_NE(convert.out.find("No backup was made, so the result was not proven against one."),
              std::string::npos)
        << Describe(convert);
    EXPECT_EQ(convert.out.find("Proving the result"), std::string::npos) << Describe(convert);
}

// A set whose weight loss has no 32-bit gram value: the row's other loads
// still become grams, the line names the kept column, and verify proves the
// file; the row as a whole kept in kilograms is refused.
TEST(EndToEndScalarRow, ALoadWithoutGramsStaysAndTheRowsOtherLoadsConvert) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    const std::string backup = dir.File("qel_db_backup_.qel.s3db");
    MakeSample(db, 500, "kg");
    // The row is chosen by a subquery and its rowid read once, because the action line and the
    // differences name it by number.
    const std::string row = "(SELECT min(rowid) FROM SpSet)";
    const std::string rowid = testsupport::QueryColumn(db, "SELECT " + row).at(0);
    // 2147484 kg would be 2147484000 g, just above the 32-bit maximum of 2147483647, while 2147483
    // kg would still fit. The other two loads are small and become 80000 and 12000.
    testsupport::ExecSql(db,
                         "UPDATE SpSet SET WeightLoss = 2147484, WeightStart = 80, "
                         "AULoad = 12 WHERE rowid = " +
                             row);

    const ProcessResult convert = RunToEnd({kCli, "convert", db, "--yes", "--json"});
    ASSERT_EQ(convert.exitCode, 0) << Describe(convert);
    const nlohmann::json actions = Json(convert).value("actions", nlohmann::json::array());
    EXPECT_NE(std::find(actions.begin(), actions.end(),
                        "Row " + rowid +
                            " of SpSet partly left unchanged: WeightLoss does not "
                            "fit in 32 bits as grams."),
              actions.end())
        << Describe(convert);
    EXPECT_EQ(testsupport::QueryColumn(db,
                                       "SELECT WeightLoss || ',' || WeightStart || ',' || "
                                       "AULoad FROM SpSet WHERE rowid = " +
                                           rowid),
              std::vector<std::string>{"2147484,80000,12000"});
    const ProcessResult verify = RunToEnd({kCli, "verify", db, backup});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);

    // Sets the two convertible loads back to kilograms, as if the whole row had been skipped. Only
    // WeightLoss had a reason to stay, so verify must name both of the others.
    testsupport::ExecSql(db,
                         "UPDATE SpSet SET WeightStart = 80, AULoad = 12 WHERE rowid = " + rowid);
    const ProcessResult refused = RunToEnd({kCli, "verify", db, backup, "--json"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    std::set<std::string> named;
    for (const auto& d : Json(refused).value("differences", nlohmann::json::array())) {
        EXPECT_EQ(d.value("table", ""), "SpSet");
        // The default is an int64_t because its type is also the type that value() returns; a
        // plain 0 would read the rowid as an int.
        EXPECT_EQ(std::to_string(d.value("rowid", int64_t{0})), rowid);
        // Each difference begins with the column's name, so the text up to the first space
        // identifies it. A missing list leaves the set empty, which fails the comparison below.
        const std::string what = d.value("what", "");
        named.insert(what.substr(0, what.find(' ')));
    }
    EXPECT_EQ(named, (std::set<std::string>{"WeightStart", "AULoad"})) << Describe(refused);
}

TEST(EndToEndRefusals, MissingFilesAndMissingConfirmation) {
    testsupport::TempDir dir;
    const std::string missing = dir.File("missing.s3db");
    // Every command answers a missing file with code 2 and a message, and none of them may create
    // the file by opening it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kCli, "inspect", missing},
          std::vector<std::string>{kCli, "convert", missing, "--yes"},
          std::vector<std::string>{kCli, "verify", missing, missing}}) {
        const ProcessResult r = RunToEnd(args);
        EXPECT_EQ(r.exitCode, 2) << args[1] << "\n" << Describe(r);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Standard input is /dev/null: no terminal to ask on.
    const std::string db = dir.File("qel.s3db");
    MakeSample(db, 200, "kg");
    const std::string before = testsupport::DigestDatabase(db);
    const ProcessResult r = RunToEnd({kCli, "convert", db});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("qel_db_backup_.qel.s3db")));

    // A list limit is a plain count of rows: no sign, no other base.
    for (const char* limit : {"-1", "0x10", "+3", "1e3", ""}) {
        for (const char* command : {"inspect", "verify"}) {
            std::vector<std::string> args{kCli, command, db};
            // verify needs two files. The same one serves for both, since the limit has to be
            // refused whatever they contain.
            if (std::string(command) == "verify") args.push_back(db);
            args.insert(args.end(), {"--limit", limit});
            const ProcessResult refused = RunToEnd(args);
            EXPECT_EQ(refused.exitCode, 2) << command << " --limit '" << limit << "'\n"
                                           << Describe(refused);
            EXPECT_NE(refused.err.find("--limit"), std::string::npos) << Describe(refused);
        }
    }
    // The counterpart with a valid limit, showing that the refusals above came from the values and
    // not from the option.
    EXPECT_EQ(RunToEnd({kCli, "inspect", db, "--limit", "3"}).exitCode, 0);
}

// Help and version are successes with code 0 and go to standard output, while mistakes in the
// arguments end with 2.
TEST(EndToEndUsage, HelpVersionAndUsageErrors) {
    const ProcessResult help = RunToEnd({kCli, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"inspect", "convert", "verify", "Exit codes", "aborted by the user"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    for (const char* command : {"inspect", "convert", "verify"}) {
        const ProcessResult r = RunToEnd({kCli, command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_NE(r.out.find("Exit codes"), std::string::npos) << command;
    }
    EXPECT_NE(RunToEnd({kCli, "convert", "--help"}).out.find("--no-backup"), std::string::npos);

    const ProcessResult version = RunToEnd({kCli, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.0.0"), std::string::npos);

    // In order: no command, an unknown command, convert without a file, an unknown unit, verify
    // without its second file, and an unknown option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kCli}, std::vector<std::string>{kCli, "frobnicate"},
          std::vector<std::string>{kCli, "convert"},
          std::vector<std::string>{kCli, "convert", "x.s3db", "--unit", "stone"},
          std::vector<std::string>{kCli, "verify", "x.s3db"},
          std::vector<std::string>{kCli, "inspect", "x.s3db", "--bogus"}}) {
        const ProcessResult r = RunToEnd(args);
        // The first case consists of the program's name alone, so args[1] may be read only after
        // the size is checked.
        EXPECT_EQ(r.exitCode, 2) << (args.size() > 1 ? args[1] : "") << "\n" << Describe(r);
    }
}

TEST(EndToEndAbort, CtrlCRollsBackAndASecondSignalDoesNotCutItShort) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    // So many rows keep the conversion busy long enough for the signals to arrive while it is
    // still at work.
    MakeSample(db, 300000, "lb");
    const std::string before = testsupport::DigestDatabase(db);

    testsupport::ChildProcess convert({kCli, "convert", db, "--yes"});
    // Waiting for this line puts the stop inside the conversion. An earlier signal would meet the
    // check before the worker starts and test a different ending.
    ASSERT_TRUE(convert.WaitForLine("Starting to edit TrExercs table..."));
    if (!convert.Stop())
        GTEST_SKIP() << "this system cannot send Ctrl-C or Ctrl-Break to a process";
    // Further signals arrive while the rollback may be under way. They must not end the process,
    // or it would leave without its own exit code and messages.
    convert.Stop();
#if !defined(_WIN32)
    convert.Signal(SIGTERM);
#endif
    const ProcessResult r = convert.Finish();

    // Tells a process that ended by itself from one that was killed by a signal; only the first
    // has an exit code worth checking.
    EXPECT_TRUE(r.Exited()) << Describe(r);
    EXPECT_EQ(r.exitCode, 4) << Describe(r);
    EXPECT_NE(r.out.find("Aborted by user"), std::string::npos);
    EXPECT_NE(r.out.find("Canceling changes."), std::string::npos);
    EXPECT_EQ(r.out.find("Conversion finished successfully."), std::string::npos);
    EXPECT_NE(r.err.find("not changed"), std::string::npos);

    EXPECT_EQ(testsupport::DigestDatabase(db), before);
    // Neither the conversion's Log entry nor the marker table may remain. The marker matters most,
    // because with it a later run would refuse a file whose loads were never converted.
    EXPECT_EQ(testsupport::QueryColumn(
                  db, "SELECT COUNT(*) FROM Log WHERE ActionDescription LIKE 'QEL Gramshift%'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(testsupport::QueryColumn(
                  db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'QelDBSettings'"),
              std::vector<std::string>{"0"});
}

}  // namespace
