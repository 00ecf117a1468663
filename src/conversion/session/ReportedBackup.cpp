/*
 * Picks the newest report by the time stamp in its file name, reads the path, size and SHA-256 of
 * the backup it describes, and looks for a file that still has that content. The named path is
 * tried first, then the caller's candidates in their order. Each way of ending except "no report"
 * fills in a line to show, and an empty `found` leaves the caller with its own candidates.
 * PutFirst then moves a found file to the head of that list.
 */
#include "ReportedBackup.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "platform/Sha256.h"
#include "platform/Utf8Path.h"

namespace gs {

namespace {

namespace fs = std::filesystem;

constexpr char kLookingBeside[] = "looking for the backup beside the database.";

// "YYYYMMDD-HHMMSS" when `name` is "<database>.gramshift-YYYYMMDD-HHMMSS.json".
std::optional<std::string> ReportStamp(const std::string& name, const std::string& database) {
    const std::string start = database + ".gramshift-", end = ".json";
    // The exact length is checked first, so prefix, stamp and suffix cannot overlap and the substr
    // below has its 15 characters. For "log.db" that is 17 + 15 + 5 = 37.
    if (name.size() != start.size() + 15 + end.size() || name.rfind(start, 0) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return std::nullopt;
    const std::string stamp = name.substr(start.size(), 15);
    // Index 8 must be the dash and the other positions digits; the date itself is not checked, so
    // month 99 would pass.
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
    return stamp;
}

// The newest report of the database file `database` in its folder, if newer than `newest`.
void NewestIn(const fs::path& database, std::pair<std::string, fs::path>& newest) {
    const std::string name = platform::Utf8FromPath(database.filename());
    const fs::path folder = database.has_parent_path() ? database.parent_path() : fs::path(".");
    std::error_code ec;
    // A folder that cannot be opened or read on sets `ec`, which ends the loop without an
    // exception and keeps what was found so far.
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::optional<std::string> stamp =
            ReportStamp(platform::Utf8FromPath(entry->path().filename()), name);
        // Stamps have a fixed width with the largest unit first, so text order is time order:
        // "20261217-004107" sorts after "20261216-235959".
        if (stamp && *stamp > newest.first)
            newest = {*stamp,
                      database.has_parent_path() ? entry->path() : entry->path().filename()};
    }
}

// Whether `path` is a regular file of `bytes` bytes whose SHA-256 is `sha256`.
// Anything but a regular file is never read: a pipe would block for ever.
bool Holds(const std::string& path, uintmax_t bytes, const std::string& sha256) {
    std::error_code ec;
    const fs::path file = platform::PathFromUtf8(path);
    // The size comes before the hash, so a file of another length is turned down without being
    // read through.
    if (!fs::is_regular_file(fs::status(file, ec)) || fs::file_size(file, ec) != bytes || ec)
        return false;
    std::string error;
    return platform::Sha256OfFile(path, error) == sha256;
}

// The backup a report describes, as its "backup" object gives it.
struct NamedBackup {
    std::string path;
    uintmax_t bytes = 0;
    std::string sha256;
};

// The report's backup; nullopt when it names none (`problem` empty) or
// cannot be read (`problem` says why).
std::optional<NamedBackup> ReadNamedBackup(const fs::path& report, std::string& problem) {
    std::ifstream in(report, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // With exceptions switched off, malformed text gives a discarded value, which the check below
    // reports as "it is not a report".
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    const auto backup = json.is_object() ? json.find("backup") : json.end();
    if (!in || json.is_discarded() || backup == json.end() ||
        !(backup->is_null() || backup->is_object())) {
        problem = "it is not a report";
        return std::nullopt;
    }
    if (backup->is_null()) return std::nullopt;
    const auto path = backup->find("path"), bytes = backup->find("bytes"),
               sha256 = backup->find("sha256");
    // The unsigned test also turns down a negative or fractional size, so the conversions below
    // cannot throw on a wrong type.
    if (path == backup->end() || !path->is_string() || bytes == backup->end() ||
        !bytes->is_number_unsigned() || sha256 == backup->end() || !sha256->is_string()) {
        problem = "its backup is not described whole";
        return std::nullopt;
    }
    return NamedBackup{path->get<std::string>(), bytes->get<uintmax_t>(),
                       sha256->get<std::string>()};
}

}  // namespace

ReportedBackup FindReportedBackup(const std::string& databasePath,
                                  const std::vector<std::string>& candidates) {
    const fs::path given = platform::PathFromUtf8(databasePath);
    // The empty stamp sorts before any real one, so the first report met is taken.
    std::pair<std::string, fs::path> newest;
    NewestIn(given, newest);
    // Through a link, the report may lie beside the file it leads to.
    std::error_code ec;
    const fs::path target = fs::canonical(given, ec);
    // `newest` carries over from the first search, so a report beside the link's target wins only
    // with a later stamp. That search uses the target's own file name, which may differ from the
    // link's.
    if (!ec && target != platform::AbsolutePath(given, ec)) NewestIn(target, newest);
    ReportedBackup reported;
    if (newest.first.empty()) return reported;
    reported.reportPath = platform::Utf8FromPath(newest.second);
    const std::string report = "The conversion report " + reported.reportPath;

    std::string problem;
    const std::optional<NamedBackup> named = ReadNamedBackup(newest.second, problem);
    if (!named) {
        reported.line =
            report +
            (problem.empty() ? " names no backup; "
                             : " cannot be read (" + problem + "), so it is not used; ") +
            kLookingBeside;
        return reported;
    }
    const std::string names = report + " names the backup " + named->path;
    if (Holds(named->path, named->bytes, named->sha256)) {
        reported.found = named->path;
        reported.line = names + ".";
        return reported;
    }
    // Size and hash decide here, not the name, so a renamed backup is still recognised.
    for (const std::string& candidate : candidates) {
        if (Holds(candidate, named->bytes, named->sha256)) {
            reported.found = candidate;
            reported.line = names + ", found unchanged as " + candidate + ".";
            return reported;
        }
    }
    reported.line = names + ", but it was not found or has changed; " + kLookingBeside;
    return reported;
}

void PutFirst(std::vector<std::string>& candidates, const std::string& found) {
    const fs::path file = platform::PathFromUtf8(found);
    // Comparing files rather than text removes the same file under another spelling, so it is not
    // listed twice. A candidate that cannot be examined compares as different and stays.
    std::erase_if(candidates, [&file](const std::string& candidate) {
        std::error_code ec;
        return fs::equivalent(platform::PathFromUtf8(candidate), file, ec);
    });
    candidates.insert(candidates.begin(), found);
}

}  // namespace gs
