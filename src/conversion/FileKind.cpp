/*
 * Sorts a path into a FileKind from its file status and at most its first 512 bytes, without
 * asking SQLite, and words the outcome for the person. The later functions need an open
 * connection: they look up each name in kConvertedTables, and the absent ones decide whether the
 * database belongs to another program.
 */
#include "FileKind.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "PassTable.h"
#include "platform/Utf8Path.h"

namespace gs {

namespace {

namespace fs = std::filesystem;

// Text as people write it: printable ASCII, whitespace or UTF-8 sequences.
bool LooksLikeText(const std::string& bytes) {
    if (bytes.empty()) return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        // Plain char may be signed, and UTF-8 bytes from 0x80 up would then be negative and fail
        // the test against 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
    });
}

bool Exists(const std::string& path) {
    // With an error code the lookup does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return fs::exists(platform::PathFromUtf8(path), ec);
}

}  // namespace

FileKind IdentifyFile(const std::string& path) {
    std::error_code ec;
    const fs::path native = platform::PathFromUtf8(path);
    const fs::file_status status = fs::status(native, ec);
    // A status that could not be read has the type none, for which exists() is false, so it ends
    // here too.
    if (!fs::exists(status)) return FileKind::Missing;
    if (fs::is_directory(status)) return FileKind::Folder;
    if (!fs::is_regular_file(status)) return FileKind::NotRegular;

    std::ifstream file(native, std::ios::binary);
    std::string start(512, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // A file shorter than 512 bytes leaves zeros behind its content, and LooksLikeText would take
    // them for binary data.
    start.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    // A WAL or a hot journal can hold the whole content of a file that is
    // still empty on disk: the engine decides then.
    if (start.empty())
        return Exists(path + "-wal") || Exists(path + "-journal") ? FileKind::Sqlite
                                                                  : FileKind::Empty;
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero
    // The header is 16 bytes, 15 characters and the zero, so the length is passed explicitly. A
    // shorter file simply compares unequal.
    if (start.compare(0, sizeof kHeader, std::string(kHeader, sizeof kHeader)) == 0)
        return FileKind::Sqlite;
    return LooksLikeText(start) ? FileKind::Text : FileKind::NotSqlite;
}

std::string DescribeFoundInstead(FileKind kind, const std::string& subject) {
    switch (kind) {
        case FileKind::Folder:
            return subject + " is a folder, not a database file";
        case FileKind::NotRegular:
            return subject + " is not a regular file";
        case FileKind::Empty:
            return subject + " is empty (0 bytes): it is not a QEL client database";
        case FileKind::Text:
            return subject + " holds text, not an SQLite database";
        case FileKind::NotSqlite:
            return subject +
                   " is not an SQLite database, or it is encrypted with a password "
                   "this program does not have";
        case FileKind::Missing:
        case FileKind::Sqlite:
            break;
    }
    return {};
}

std::vector<std::string> MissingConvertedTables(sqlite3* db) {
    std::vector<std::string> missing;
    // A lookup that fails counts as a missing table.
    for (const char* table : kConvertedTables)
        if (!FindTableOrView(db, table).value_or(false)) missing.emplace_back(table);
    return missing;
}

bool IsOtherProgramsDatabase(sqlite3* db) {
    return MissingConvertedTables(db).size() == kConvertedTables.size();
}

std::string NotClientDatabaseText(const std::string& subject) {
    std::string text = subject + " is not a QEL client database (no table ";
    for (size_t i = 0; i < kConvertedTables.size(); ++i) {
        // Three names come out as "A, B or C": the comma at i = 1, the "or" at i = 2.
        if (i > 0) text += i + 1 == kConvertedTables.size() ? " or " : ", ";
        text += kConvertedTables[i];
    }
    return text + ")";
}

}  // namespace gs
