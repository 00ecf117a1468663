// Files and settings a conversion must survive: each gives a clear message and
// never a crash. A file the conversion refuses is left byte for byte as it
// was; a file it accepts is converted with the odd rows left alone and listed,
// and verifies against its backup.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "ReliabilitySupport.h"
#include "platform/Utf8Path.h"
#include "support/DatabaseDigest.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using testsupport::ExecSql;

// Unchanged compares the file's bytes before and after. Converted needs the success line, a
// passing verify and a backup with the input's old content.
enum class Expect { Unchanged, Converted };

// One row is one test. The members after `expect` have defaults, so most rows stop there; a row
// that sets `notOnWindows` must also give `openFault`, because the values are matched by position.
struct BadInput {
    const char* name;
    // Makes the input; returns the database path (inside `dir`).
    std::function<std::string(const std::string& dir)> make;
    // The exit code of `inspect` is not listed here: the test accepts 0 or 2 from it for any row.
    int exitCode;         // of `convert --yes`
    // Matched as a substring of standard output followed by standard error, so part of a sentence
    // is enough.
    const char* message;  // found in what `convert` prints
    Expect expect;
    // Rows with this set are skipped where PermissionsCanBeMadeReal() finds that permissions do
    // not bind.
    bool otherUser = false;  // run as a user the file permissions apply to
    // An open fault: the case is skipped, saying why, until it is fixed.
    const char* openFault = nullptr;
    const char* notOnWindows = nullptr;  // why the case cannot hold there
};

// Binary mode keeps carriage returns as they are on Windows, so comparing two results compares the
// real bytes. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the next
// step sees the whole file. Earlier content is replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Paths are UTF-8 throughout, which a narrow std::filesystem::path is not on Windows.
std::string Join(const std::string& dir, const std::string& name) {
    return gs::platform::Utf8FromPath(gs::platform::PathFromUtf8(dir) /
                                      gs::platform::PathFromUtf8(name));
}

std::string Sample(const std::string& dir, const std::string& name = "client.s3db") {
    const std::string path = Join(dir, name);
    MakeSample(path, 200, gs::Unit::Kilograms, 29);
    return path;
}

// A sample with `sql` run on it.
std::function<std::string(const std::string&)> SampleWith(std::string sql) {
    // `sql` is captured by value because the function is kept in kBadInputs and runs long after
    // SampleWith has returned.
    return [sql](const std::string& dir) {
        const std::string path = Sample(dir);
        ExecSql(path, sql);
        return path;
    };
}

// `blobSql` is pasted in as an SQL expression, not as quoted text, so it must be something like
// X'00FF' or CAST('...' AS BLOB).
std::function<std::string(const std::string&)> SmartIni(std::string blobSql) {
    return SampleWith("UPDATE SFiles SET FileData = " + blobSql + " WHERE FileName = 'smart.ini';");
}

// A sample in a folder (and under a file name) of its own.
std::function<std::string(const std::string&)> SampleAt(std::string folder, std::string file) {
    return [folder, file](const std::string& dir) {
        // The folder must exist before Sample writes into it. The database then lies one level
        // below `dir`, which is why the test looks for the backup beside the database and not in
        // `dir`.
        fs::create_directories(gs::platform::PathFromUtf8(Join(dir, folder)));
        return Sample(Join(dir, folder), file);
    };
}

// Gives an SQL blob literal holding the text as little-endian UTF-16: the byte order mark FF FE,
// then each byte followed by 00. "[k" becomes X'FFFE5B006B00'. This holds for ASCII text only,
// since a longer UTF-8 character would be split into several units.
std::string Utf16Ini(const std::string& text) {
    std::string hex = "X'FFFE";
    static const char* kHex = "0123456789ABCDEF";
    for (const char ch : text) {
        // A plain char may be signed; without this cast a byte above 7F would give a negative
        // index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        hex += std::string{kHex[c >> 4], kHex[c & 15]} + "00";
    }
    return hex + "'";
}

// Rows that expect Converted have exit code 0; rows that expect Unchanged have 1 or 2. The inputs
// are not made here but when each test calls `make`.
const BadInput kBadInputs[] = {
    {"EmptyFile",
     [](const std::string& dir) {
         const std::string path = dir + "/client.s3db";
         // SQLite itself opens a file of no bytes as a new, empty database, so a successful open
         // does not show that this input is acceptable.
         WriteBytes(path, "");
         return path;
     },
     2, "client.s3db is empty (0 bytes): it is not a QEL client database.", Expect::Unchanged},
    {"TextFile",
     [](const std::string& dir) {
         const std::string path = dir + "/client.s3db";
         WriteBytes(path, "[Training Program]\r\nQelLoadUnits=kg\r\nThis is not a database.\r\n");
         return path;
     },
     2, "client.s3db holds text, not an SQLite database. Wrong password.", Expect::Unchanged},
    {"RandomBytes",
     [](const std::string& dir) {
         const std::string path = dir + "/client.s3db";
         // The fixed seed makes the same bytes in each run, and the standard defines the output of
         // mt19937, so a failure can be repeated on another platform.
         std::mt19937 random(31);
         std::string bytes(16384, '\0');
         for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
         WriteBytes(path, bytes);
         return path;
     },
     2, "client.s3db is not an SQLite database, or it is encrypted with a password",
     Expect::Unchanged},
    {"TruncatedDatabase",
     [](const std::string& dir) {
         // The whole sample stays in the same folder under another name; only the cut copy is
         // given to the program.
         const std::string whole = (fs::path(dir) / "whole.s3db").string();
         MakeSample(whole, 3000, gs::Unit::Kilograms, 37);
         const std::string bytes = ReadBytes(whole);
         const std::string path = dir + "/client.s3db";
         // The first third keeps the SQLite header, so the file still starts like a database while
         // later pages are missing. The division rounds down, so 100000 bytes would leave 33333,
         // and the cut need not fall on a page boundary.
         WriteBytes(path, bytes.substr(0, bytes.size() / 3));
         return path;
     },
     2, "cannot be read as a database", Expect::Unchanged},
    {"RightTablesWrongColumns",
     [](const std::string& dir) {
         const std::string path = dir + "/client.s3db";
         std::string sql;
         for (const char* table :
              {"TrExercs", "HiExercs", "P_MaxTest", "SCTempl", "TrProgs", "SpSet"})
             sql += std::string("CREATE TABLE ") + table + " (A INTEGER, B BLOB); INSERT INTO " +
                    table + " VALUES (1, X'0102');";
         // No sample is made first, so the database holds just these six tables, each with one row
         // and with columns A and B only. The expected message is about the absent Log table, not
         // about the columns.
         ExecSql(path, sql);
         return path;
     },
     2, "the conversion could not be recorded in Log: there is no Log table", Expect::Unchanged},
    {"ViewsInPlaceOfTables",
     SampleWith(
         "ALTER TABLE SpSet RENAME TO SpSetRows; CREATE VIEW SpSet AS SELECT * FROM SpSetRows;"
         "ALTER TABLE SCTempl RENAME TO SCTemplRows; "
         "CREATE VIEW SCTempl AS SELECT Name, IncreaseLoad FROM SCTemplRows;"),
     1, "Conversion failed. The database was not changed.", Expect::Unchanged},
    {"TableWithoutRowid",
     SampleWith(
         "CREATE TABLE TrProgsCopy (ID INTEGER PRIMARY KEY, Name TEXT, QelLoadUpdate INTEGER) "
         "WITHOUT ROWID; INSERT INTO TrProgsCopy SELECT ID, Name, QelLoadUpdate FROM TrProgs; "
         "DROP TABLE TrProgs; ALTER TABLE TrProgsCopy RENAME TO TrProgs;"),
     1, "ConvertThread:874 no such column: rowid", Expect::Unchanged},
    {"TextAndRealLoads",
     SampleWith(
         "UPDATE P_MaxTest SET Load = 'heavy' WHERE rowid = (SELECT min(rowid) FROM P_MaxTest "
         "WHERE CompanyType = 1); UPDATE SpSet SET WeightLoss = 12.5 WHERE rowid = "
         "(SELECT min(rowid) FROM SpSet);"),
     0, "left unchanged: Load is not a whole number.", Expect::Converted},
    {"SixtyFourBitValues",
     SampleWith(
         "UPDATE TrProgs SET QelLoadUpdate = 5000000000 WHERE rowid = (SELECT min(rowid) FROM "
         "TrProgs); UPDATE SCTempl SET IncreaseLoad = -9223372036854775808 WHERE rowid = "
         "(SELECT max(rowid) FROM SCTempl);"),
     0, "left unchanged: QelLoadUpdate does not fit in 32 bits as grams.", Expect::Converted},
    {"LargestCountsWithShortBlobs",
     SampleWith("UPDATE TrExercs SET NOfSets = 2147483647, ExerciseData = X'070001' WHERE rowid = "
                "(SELECT min(rowid) FROM TrExercs WHERE CompanyID = 1); UPDATE HiExercs SET "
                "Perf_NOfSets = 2147483647, Perf_ExerciseData = X'0100' WHERE rowid = (SELECT "
                "min(rowid) FROM HiExercs WHERE CompanyID = 1 AND NOfSets > 0);"),
     0, "left unchanged: blob shorter than its count.", Expect::Converted},
    {"SmartIniBinary", SmartIni("X'00FF5B00FE0D0A51656C4C6F6164556E6974733DFF00'"), 0,
     "Loads stored in kg", Expect::Converted},
    {"SmartIniUtf16", SmartIni(Utf16Ini("[Training Program]\r\nQelLoadUnits=kg\r\n")), 0,
     "Loads stored in kg", Expect::Converted},
    {"SmartIniHuge",
     SmartIni("CAST(hex(zeroblob(1500000)) || char(13, 10) || '[Training Program]' || char(13, 10) "
              "|| 'QelLoadUnits=kg' AS BLOB)"),
     0, "Loads stored in kg", Expect::Converted},
    {"SmartIniWithoutSection", SmartIni("CAST('QelLoadUnits=lb' || char(13, 10) AS BLOB)"), 0,
     "Loads stored in kg", Expect::Converted},
    {"PathWithSpaces", SampleAt("client files", "my client.s3db"), 0,
     "Conversion finished successfully.", Expect::Converted},
    {"PathWithApostrophes", SampleAt("O'Brien's gym", "it's.s3db"), 0,
     "Conversion finished successfully.", Expect::Converted},
    {"PathWithNonAsciiLetters", SampleAt("Müller Kraftraum", "Åsa Ørsted – ß.s3db"), 0,
     "Conversion finished successfully.", Expect::Converted},
    {"ReadOnlyDatabaseFile",
     [](const std::string& dir) {
         const std::string path = Sample(dir);
         // The folder is opened to everyone so that the file's own mode is the only thing that can
         // stop the conversion.
         fs::permissions(dir, fs::perms::all);
         // Reading stays allowed, so the program can still open the file and `inspect` can still
         // look at it.
         fs::permissions(path,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return path;
     },
     1, "The database file cannot be written (it is read-only for this user).", Expect::Unchanged,
     true},
    {"ReadOnlyFolder",
     [](const std::string& dir) {
         const std::string path = Sample(dir);
         // The file gets mode 0666 (0777 without the three execute bits), so that it is writable
         // and only the folder stands in the way.
         fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                  fs::perms::others_exec));
         // Mode 0555 lets a user list and enter the folder but not create files in it, which the
         // backup and the rollback journal both need. It is set last because the sample has to be
         // created there first.
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
         return path;
     },
     1, "cannot be written (Permission denied), so neither the backup nor the rollback journal",
     Expect::Unchanged, true, nullptr,
     "a folder's read-only attribute does not stop files being made in it"},
};

// The command line, as a user the file permissions bind. Root is not bound by
// them, so as root it runs in a user namespace of its own, where it is nobody.
// (Windows has no root; its read-only attribute binds every user.)
ProcessResult RunCli(const std::vector<std::string>& args, bool otherUser) {
#if !defined(_WIN32)
    if (otherUser && geteuid() == 0) {
        // unshare reads its own option first and takes the rest as the program and its arguments,
        // so the program's path must come before `args`.
        std::vector<std::string> wrapped = {"-U", GRAMSHIFT_CLI_PATH};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return RunProcess("/usr/bin/unshare", wrapped);
    }
#else
    (void)otherUser;
#endif
    return RunProcess(GRAMSHIFT_CLI_PATH, args);
}

// Tells whether a permission case can mean anything here. Without this check, a user who may write
// anywhere would convert the file and the case would fail for the wrong reason.
bool PermissionsCanBeMadeReal() {
#if defined(_WIN32)
    // Wine run by root writes a read-only file; Windows never does.
    testsupport::TempDir temp;
    const std::string path = temp.File("read-only");
    WriteBytes(path, "x");
    fs::permissions(gs::platform::PathFromUtf8(path), fs::perms::owner_read);
    // Append mode leaves the content alone if the open succeeds. A stream that failed to open
    // tests as false, so `bound` is true exactly when the write access was refused.
    const bool bound = !std::ofstream(gs::platform::PathFromUtf8(path), std::ios::app);
    // Windows does not delete a file with the read-only attribute, so it is removed before `temp`
    // goes out of scope.
    fs::permissions(gs::platform::PathFromUtf8(path), fs::perms::all);
    return bound;
#else
    if (geteuid() != 0) return true;
    // Finding the tool is not enough, as a system can forbid new user namespaces; running `true`
    // in one shows that it works. The check for the file comes first, so a missing tool is never
    // started.
    return fs::exists("/usr/bin/unshare") &&
           RunProcess("/usr/bin/unshare", {"-U", "true"}).exitCode == 0;
#endif
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, ClearMessageNoCrashNothingLost) {
    const BadInput& input = GetParam();
    if (input.openFault != nullptr) GTEST_SKIP() << "open fault: " << input.openFault;
#if defined(_WIN32)
    if (input.notOnWindows != nullptr) GTEST_SKIP() << input.notOnWindows;
#endif
    if (input.otherUser && !PermissionsCanBeMadeReal())
        GTEST_SKIP() << "running as root without user namespaces (or wine as root): file "
                        "permissions cannot bind";
    testsupport::TempDir temp;
    // Cases change the permissions of this inner folder, which leaves the temporary folder around
    // it as it was.
    const std::string dir = (fs::path(temp.Path()) / "site").string();
    fs::create_directories(dir);
    const std::string path = input.make(dir);
    // A fatal assertion in a helper only returns from that helper, so the test has to stop here
    // itself if the input could not be made.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string before = ReadBytes(path);
    // The digest needs a readable database, which several refused inputs are not, so it is taken
    // only where a conversion is expected.
    const std::string beforeContent =
        input.expect == Expect::Converted ? testsupport::DigestDatabase(path) : std::string();

    // Inspecting never writes, whatever the file holds.
    const auto inspected = RunCli({"inspect", path}, input.otherUser);
    // A crash or a kill shows up as not having exited; a refusal is a normal exit with code 2.
    EXPECT_TRUE(inspected.Exited()) << testsupport::Describe(inspected);
    EXPECT_TRUE(inspected.exitCode == 0 || inspected.exitCode == 2)
        << testsupport::Describe(inspected);
    EXPECT_EQ(ReadBytes(path), before) << "inspect changed the file";

    const auto converted = RunCli({"convert", path, "--yes"}, input.otherUser);
    const std::string output = converted.out + converted.err;
    EXPECT_TRUE(converted.Exited()) << testsupport::Describe(converted);
    EXPECT_EQ(converted.exitCode, input.exitCode) << output;
    EXPECT_NE(output.find(input.message), std::string::npos) << output;
    // Checked for refused files too: a leftover journal could be rolled into the database at the
    // next open.
    EXPECT_FALSE(HasJournal(path));

    if (input.expect == Expect::Unchanged) {
        EXPECT_EQ(ReadBytes(path), before) << "a refused file was changed";
    } else {
        // Needed besides `message`, which in some rows is only a note about a row left unchanged.
        EXPECT_NE(output.find("Conversion finished successfully."), std::string::npos) << output;
        // The folder comes from the database's path: "site/client files/my client.s3db" has its
        // backup in "site/client files".
        const std::string backup = gs::platform::Utf8FromPath(
            gs::platform::PathFromUtf8(path).parent_path() / "qel_db_backup_.qel.s3db");
        // RunCli is not needed, because no row that expects Converted sets `otherUser`.
        const auto verified = RunProcess(GRAMSHIFT_CLI_PATH, {"verify", path, backup});
        EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
        // The backup must hold the content from before the conversion. It is compared by digest,
        // not byte for byte.
        EXPECT_EQ(testsupport::DigestDatabase(backup), beforeContent);
    }
    // The read-only folder case leaves a folder from which nothing can be deleted; this gives
    // write access back before `temp` is destroyed. With `ec` a failure here does not throw.
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
}

// The row's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Reliability, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace reliability
