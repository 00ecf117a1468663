// The report a completed conversion leaves beside the database, read back as
// a script and a browser would read it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    std::ifstream in(gs::platform::PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// `program` in a folder of PATH, or empty.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::error_code ec;
        const fs::path file = fs::path(folder.empty() ? "." : folder) / program;
        if (fs::is_regular_file(file, ec)) return file.string();
    }
    return {};
}

// "file:///..." for an absolute path, the bytes a URL cannot hold escaped.
std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
            url += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(byte));
            url += escaped;
        }
    }
    return url;
}

// The converted sample's report: its HTML page and its JSON object.
std::pair<std::string, nlohmann::json> ConvertWithReport(const std::string& path) {
    const testsupport::ProcessResult run =
        testsupport::RunToEnd({GRAMSHIFT_CLI_PATH, "convert", path, "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 0) << testsupport::Describe(run);
    const nlohmann::json printed = nlohmann::json::parse(run.out, nullptr, false);
    if (!printed.is_object() || !printed["report"].is_string()) return {};
    const std::string html = printed["report"].get<std::string>();
    return {html, nlohmann::json::parse(Read(html.substr(0, html.size() - 5) + ".json"))};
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
    const fs::path folder =
        gs::platform::PathFromUtf8(dir.Path()) / gs::platform::PathFromUtf8(name);
    fs::create_directories(folder);
    const std::string path = gs::platform::Utf8FromPath(folder / "qel.s3db");
    clitest::WriteSample(path, 20000, gs::Unit::Pounds, true, 3);

    const testsupport::ProcessResult run =
        testsupport::RunToEnd({GRAMSHIFT_CLI_PATH, "convert", path, "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << testsupport::Describe(run);
    const nlohmann::json printed = nlohmann::json::parse(run.out);
    ASSERT_TRUE(printed["report"].is_string()) << run.out;
    const std::string html = printed["report"].get<std::string>();
    const std::string jsonPath = html.substr(0, html.size() - 5) + ".json";

    const nlohmann::json report = nlohmann::json::parse(Read(jsonPath));
    EXPECT_EQ(report["database"],
              gs::platform::Utf8FromPath(fs::absolute(gs::platform::PathFromUtf8(path))));
    EXPECT_EQ(report["unit"], "lb");
    EXPECT_EQ(report["unitSource"], "from the site's settings");
    EXPECT_TRUE(report["proven"].get<bool>());
    // Spelled as the program spells an absolute path (on Windows, backslashes throughout).
    const std::string backup = gs::platform::Utf8FromPath(
        fs::absolute(gs::platform::PathFromUtf8(path)).parent_path() / "qel_db_backup_.qel.s3db");
    std::string error;
    EXPECT_EQ(report["backup"]["path"], backup);
    EXPECT_EQ(report["backup"]["sha256"], gs::platform::Sha256OfFile(backup, error).value_or("?"));
    EXPECT_EQ(report["backup"]["bytes"].get<uintmax_t>(),
              fs::file_size(gs::platform::PathFromUtf8(backup)));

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

// Each kept row names what a person looks for: the exercise (none where the
// table has no name column), and the columns concerned where the reason
// names none.
TEST(ConversionReport, KeptRowsNameTheirExerciseAndColumns) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    // TrProgs of the hand-made database has no Name column: its row gets none.
    testsupport::ExecSql(path,
                         "UPDATE TrProgs SET QelLoadUpdate = 3000000;"
                         "UPDATE SCTempl SET IncreaseLoad = 3000000;");
    const nlohmann::json report = ConvertWithReport(path).second;
    ASSERT_FALSE(report.is_null());

    const nlohmann::json none = nullptr;
    const nlohmann::json blobColumns = {"NOfSets", "ExerciseData"};
    const nlohmann::json named = nlohmann::json::array();
    struct Expected {
        const char* table;
        int64_t rowid;
        nlohmann::json name, columns;
    };
    const Expected expected[] = {
        {"TrExercs", 4, "Dip", blobColumns},   // "blob shorter than its count"
        {"TrExercs", 5, "Curl", blobColumns},  // "negative count"
        {"HiExercs", 2, "Row", named},         // the reason names Perf_ExerciseData
        {"SCTempl", 1, "A", named},            // "IncreaseLoad does not fit ..."
        {"TrProgs", 1, none, named},           // "QelLoadUpdate does not fit ..."
        {"SpSet", 2, none, named},             // "WeightLoss does not fit ..."
    };
    const nlohmann::json& kept = report["rowsLeftUnchanged"];
    ASSERT_EQ(kept.size(), std::size(expected)) << kept.dump(2);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(kept[i].dump());
        EXPECT_EQ(kept[i]["table"], expected[i].table);
        EXPECT_EQ(kept[i]["rowid"], expected[i].rowid);
        EXPECT_EQ(kept[i]["name"], expected[i].name);
        EXPECT_EQ(kept[i]["columns"], expected[i].columns);
    }
}

// The page as a browser shows it: its script ran (the kept rows' table is in
// the document, a row a kept row) and the screenshot holds more than a blank
// page of the same size. The screenshot is kept for a person to look at.
TEST(ConversionReport, RendersInABrowser) {
    const std::string chromium = FindOnPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH (Debian package chromium)";
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteSample(path, 100000, gs::Unit::Kilograms, true, 5);
    const auto [html, report] = ConvertWithReport(path);
    ASSERT_FALSE(report.is_null());
    const size_t kept = report["rowsLeftUnchanged"].size();
    ASSERT_GT(kept, 0u);

    const std::vector<std::string> browser = {chromium,
                                              "--headless",
                                              "--no-sandbox",
                                              "--disable-gpu",
                                              "--user-data-dir=" + dir.File("profile"),
                                              "--window-size=1200,2000"};
    const auto run = [&browser](const std::string& option, const std::string& url) {
        std::vector<std::string> argv = browser;
        argv.push_back(option);
        argv.push_back(url);
        return testsupport::RunToEnd(argv);
    };
    const testsupport::ProcessResult dom = run("--dump-dom", FileUrl(html));
    ASSERT_EQ(dom.exitCode, 0) << testsupport::Describe(dom);
    const size_t table = dom.out.find("<table id=\"kept-rows\">");
    ASSERT_NE(table, std::string::npos) << "the page's script did not run";
    const std::string rows = dom.out.substr(table, dom.out.find("</table>", table) - table);
    EXPECT_EQ(Count(rows, "<tr>"), kept + 1) << "a heading and a row a kept row";

    const std::string shot = gs::platform::Utf8FromPath(fs::absolute("report-screenshot.png"));
    const std::string blank = dir.File("blank.png");
    fs::remove(shot);
    for (const auto& [file, url] :
         {std::pair{shot, FileUrl(html)}, std::pair{blank, std::string("about:blank")}}) {
        const testsupport::ProcessResult r = run("--screenshot=" + file, url);
        ASSERT_EQ(r.exitCode, 0) << testsupport::Describe(r);
        ASSERT_TRUE(fs::is_regular_file(file)) << testsupport::Describe(r);
        EXPECT_EQ(Read(file).substr(0, 8), "\x89PNG\r\n\x1a\n") << file;
    }
    std::cout << "The report as chromium shows it: " << shot << "\n";
    EXPECT_GT(fs::file_size(shot), 4 * fs::file_size(blank))
        << "the screenshot holds little more than a blank page";
}

}  // namespace
