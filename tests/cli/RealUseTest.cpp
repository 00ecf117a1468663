// The command line as real programs and terminals meet it: a reader that
// goes away, Ctrl-C at the question, bytes that are not UTF-8.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::RunToEnd;

const std::string kCli = GRAMSHIFT_CLI_PATH;

using testsupport::Describe;

TEST(RealUse, AReaderThatGoesAwayNeitherStopsNorSpoilsTheConversion) {
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    // Large enough that the conversion still prints long after the first line.
    clitest::WriteSample(db, 60000, gs::Unit::Kilograms, true);
    const std::string backup = dir.File("qel_db_backup_.qel.s3db");

    // The order matters: the first line shows that the run has begun with its output open, and
    // only then is the reading end closed, so later prints meet a pipe without a reader.
    testsupport::ChildProcess convert({kCli, "convert", db, "--yes"});
    ASSERT_TRUE(convert.WaitForLine("Database: "));
    convert.CloseOutput();
    const ProcessResult r = convert.Finish();

    // Checked apart from the code because a write to a pipe without a reader raises SIGPIPE, which
    // by default kills the process instead of letting it exit.
    EXPECT_TRUE(r.Exited()) << Describe(r);
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.err.find("standard output was closed"), std::string::npos) << Describe(r);
    EXPECT_FALSE(fs::exists(db + "-journal"));
    // The backup the run made itself serves as the unconverted side of the comparison.
    const ProcessResult verify = RunToEnd({kCli, "verify", db, backup});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
}

#if !defined(_WIN32)
// The command with its standard input on a terminal of its own (the
// question is only asked on a terminal) and its output on pipes.
struct OnTerminal {
    // Above 0 only while there is a child to reap: it stays -1 when setup or fork fails, and
    // Reap() sets it back so that the destructor cannot signal a process id already given up.
    pid_t pid = -1;
    int master = -1;
    int err = -1;

    // Failures return early and leave `pid` at -1, so a caller must check it before using the
    // other methods.
    explicit OnTerminal(const std::vector<std::string>& argv) {
        // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const std::string slave = ptsname(master);
        int errPipe[2];
        if (pipe(errPipe) != 0) return;
        std::vector<char*> args;
        // These pointers borrow from `argv`, which outlives the fork; execv needs the closing
        // null.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // A new session detaches the child from the terminal the tests were started on.
            setsid();
            const int terminal = open(slave.c_str(), O_RDWR);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(terminal, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            execv(args[0], args.data());
            // Reached only if execv failed; _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or reading would never see the end of
        // the stream after the child exits.
        close(errPipe[1]);
        err = errPipe[0];
    }
    // Kills and reaps a child still waiting at its question when a failed assertion leaves the
    // test early.
    ~OnTerminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (err >= 0) close(err);
    }
    // Standard error until it holds `text` (or ends).
    std::string ReadErrUntil(const std::string& text) {
        std::string got;
        char buffer[512];
        while (got.find(text) == std::string::npos) {
            const ssize_t n = read(err, buffer, sizeof buffer);
            // End of stream and a read error both stop the loop, so the result may lack `text` and
            // the caller has to look for it.
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // The exit code, once standard error has ended.
    int Reap() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // A death by signal maps to 128 plus its number: an unhandled SIGINT (2) gives 130, which
        // cannot pass for the expected 4.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

#endif

TEST(RealUse, CtrlCAtTheQuestionIsANo) {
#if defined(_WIN32)
    GTEST_SKIP()
        << "the question needs a terminal, and this test makes one as a POSIX pseudo-terminal";
#else
    testsupport::TempDir dir;
    const std::string db = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(db, "kg");
    const std::string before = testsupport::DigestDatabase(db);

    OnTerminal convert({kCli, "convert", db});
    ASSERT_GT(convert.pid, 0);
    const std::string asked = convert.ReadErrUntil("[y/N]");
    ASSERT_NE(asked.find("Are you sure"), std::string::npos) << asked;
    // Sent straight to the process, not typed as a control character on the terminal, and only
    // after the question was seen, so it arrives during the wait for an answer.
    kill(convert.pid, SIGINT);
    const std::string said = convert.ReadErrUntil("\x01never\x01");  // to its end
    const int code = convert.Reap();

    EXPECT_EQ(code, 4) << said;
    EXPECT_NE(said.find("Not converted; nothing was changed."), std::string::npos) << said;
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
    EXPECT_FALSE(fs::exists(dir.File("qel_db_backup_.qel.s3db")));
#endif
}

// The parser rejects invalid UTF-8, so parsing alone proves the output's bytes are valid; a
// failure is recorded with the whole result and gives a null value.
nlohmann::json ParsedOrFail(const ProcessResult& r) {
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << Describe(r);
        return {};
    }
}

TEST(RealUse, JsonStaysValidWhateverBytesPathsAndSettingsHold) {
    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
#if defined(_WIN32)
    // Windows file names are UTF-16: no byte that is not UTF-8 can be in one.
    const std::string oddInFolder, oddInFile, shownInName;
#else
    const std::string oddInFolder = "\xff", oddInFile = "\xfe", shownInName = replaced;
#endif
    testsupport::TempDir temp;
    const std::string folder = temp.File("site" + oddInFolder);
    fs::create_directory(folder);
    const std::string db = folder + "/client" + oddInFile + ".s3db";
    // The escape ends at `g`, which is no hex digit, so the stored unit is three bytes: k, 0xFF,
    // g.
    clitest::WriteHandMadeDatabase(db, "k\xffg");
    // The backup's name is the same whatever the database is called; only the folder follows it.
    const std::string backup = folder + "/qel_db_backup_.qel.s3db";

    const ProcessResult inspect = RunToEnd({kCli, "inspect", db, "--json"});
    EXPECT_EQ(inspect.exitCode, 0) << Describe(inspect);
    const nlohmann::json inspected = ParsedOrFail(inspect);
    EXPECT_EQ(inspected.value("database", ""),
              temp.File("site" + shownInName) + "/client" + shownInName + ".s3db");
    EXPECT_EQ(inspected.value("unitText", ""), "k" + replaced + "g");

    // The unit is given explicitly because the stored text is not a plain "kg".
    const ProcessResult convert =
        RunToEnd({kCli, "convert", db, "--yes", "--unit", "kg", "--json"});
    EXPECT_EQ(convert.exitCode, 0) << Describe(convert);
    EXPECT_EQ(ParsedOrFail(convert).value("outcome", ""), "completed");

    const ProcessResult verify = RunToEnd({kCli, "verify", db, backup, "--unit", "kg", "--json"});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
    EXPECT_TRUE(ParsedOrFail(verify).value("proven", false));

    // The extra byte makes a path to a file that does not exist, so the error answer also has to
    // carry a name that is not UTF-8.
    const ProcessResult missing = RunToEnd({kCli, "verify", db + "\xff", backup, "--json"});
    EXPECT_EQ(missing.exitCode, 2) << Describe(missing);
    // The fallback is the opposite of the expected value, so a missing key fails the check instead
    // of passing it.
    EXPECT_FALSE(ParsedOrFail(missing).value("readable", true));
}

// Covers a missing file, a limit that is no number, a missing second file and a unit holding a
// byte that is not UTF-8. The test never creates x.s3db, and the outcome "usage" tells these
// answers from one about an unreadable file, which also exits with 2.
TEST(RealUse, UsageErrorsWithJsonAnswerInJson) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kCli, "convert", "--json"},
          std::vector<std::string>{kCli, "inspect", "x.s3db", "--json", "--limit", "many"},
          std::vector<std::string>{kCli, "verify", "x.s3db", "--json"},
          std::vector<std::string>{kCli, "convert", "x.s3db", "--json", "--unit", "st\xffone"}}) {
        const ProcessResult r = RunToEnd(args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
        const nlohmann::json json = ParsedOrFail(r);
        EXPECT_EQ(json.value("outcome", ""), "usage") << Describe(r);
        EXPECT_EQ(json.value("exitCode", 0), 2);
        EXPECT_FALSE(json.value("message", "").empty());
    }
}

}  // namespace
