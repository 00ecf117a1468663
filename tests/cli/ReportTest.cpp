// The report a completed conversion leaves beside the database, read back as
// a script and a browser would read it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "conversion/LoadUnits.h"
#include "platform/Sha256.h"
#include "platform/Utf8Path.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A folder whose name would end the page's data early if it were pasted in
// as it is: the page must still carry it as data, and the JSON must say it.
TEST(ConversionReport, NamesTheExactBackupAndEveryRowToLookAt) {
    testsupport::TempDir dir;
#if defined(_WIN32)
    const char* name = "site";  // Windows names cannot hold < or >
#else
    const char* name = "site </script><b>x";
#endif
    const fs::path folder = platform::PathFromUtf8(dir.Path()) / platform::PathFromUtf8(name);
    fs::create_directories(folder);
    const std::string path = platform::Utf8FromPath(folder / "qel.s3db");
    clitest::WriteSample(path, 20000, gs::kUnitPounds, true, 3);

    const testsupport::ProcessResult run =
        testsupport::RunToEnd({GRAMSHIFT_CLI_PATH, "convert", path, "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << testsupport::Describe(run);
    const nlohmann::json printed = nlohmann::json::parse(run.out);
    ASSERT_TRUE(printed["report"].is_string()) << run.out;
    const std::string html = printed["report"].get<std::string>();
    const std::string jsonPath = html.substr(0, html.size() - 5) + ".json";

    const nlohmann::json report = nlohmann::json::parse(Read(jsonPath));
    EXPECT_EQ(report["database"], platform::Utf8FromPath(fs::absolute(platform::PathFromUtf8(path))));
    EXPECT_EQ(report["unit"], "lb");
    EXPECT_EQ(report["unitSource"], "from the site's settings");
    EXPECT_TRUE(report["proven"].get<bool>());
    // Spelled as the program spells an absolute path (on Windows, backslashes throughout).
    const std::string backup = platform::Utf8FromPath(
        fs::absolute(platform::PathFromUtf8(path)).parent_path() / "qel_db_backup_.qel.s3db");
    std::string error;
    EXPECT_EQ(report["backup"]["path"], backup);
    EXPECT_EQ(report["backup"]["sha256"], platform::Sha256OfFile(backup, error).value_or("?"));
    EXPECT_EQ(report["backup"]["bytes"].get<uintmax_t>(), fs::file_size(platform::PathFromUtf8(backup)));

    int64_t perTable = 0;
    for (const auto& [table, rows] : report["rows"].items()) perTable += rows.get<int64_t>();
    EXPECT_EQ(perTable, report["rowsVisited"].get<int64_t>());
    EXPECT_EQ(perTable, printed["rowsDone"].get<int64_t>());
    // Every kept row, not only the ones the action list had room for; each
    // names its table and why, and the listed lines are among them.
    const nlohmann::json& kept = report["rowsLeftUnchanged"];
    ASSERT_FALSE(kept.empty());
    size_t listed = 0;
    for (const nlohmann::json& line : report["actions"])
        if (line.get<std::string>().find("left unchanged:") != std::string::npos) ++listed;
    EXPECT_GE(kept.size(), listed);
    for (const nlohmann::json& row : kept) {
        EXPECT_FALSE(row["table"].get<std::string>().empty());
        EXPECT_GT(row["rowid"].get<int64_t>(), 0);
        EXPECT_FALSE(row["reason"].get<std::string>().empty());
    }

    // The page carries the same object, with no stored text able to close its script.
    const std::string page = Read(html);
    EXPECT_EQ(Count(page, "</script>"), 2u);
    const size_t start = page.find("id=\"data\">") + 10;
    const std::string embedded = page.substr(start, page.find("</script>", start) - start);
    EXPECT_EQ(embedded.find('<'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(embedded), report);
}

}  // namespace
