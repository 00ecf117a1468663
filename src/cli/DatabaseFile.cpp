/*
 * Vets a path in stages before a command reads it: first the file system's view, then the file's
 * own bytes, then a read-only connection that has to read the whole catalogue.
 * OpenExistingReadOnly runs these stages in that order and stops at the first failure, returning
 * null with the reason in `error`. A lock that outlasts the wait is reported apart from a damaged
 * file, so the caller can tell the two cases apart. The last two functions deal with unit text and
 * touch no file.
 */
#include "DatabaseFile.h"

#include <filesystem>
#include <system_error>

#include "LockNotices.h"
#include "conversion/FileKind.h"
#include "conversion/LoadUnits.h"
#include "platform/Utf8Path.h"

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

}  // namespace

std::string FileProblem(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(platform::PathFromUtf8(path), ec);
    // A missing file may set `ec` too; it is let through to get the plainer message on the next
    // line. Other errors end here with the system's own words.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return "cannot look at " + path + ": " + ec.message();
    if (!fs::exists(status)) return "no such file: " + path;
    if (fs::is_directory(status)) return DescribeFoundInstead(FileKind::Folder, path);
    if (!fs::is_regular_file(status)) return DescribeFoundInstead(FileKind::NotRegular, path);
    return {};
}

db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error,
                                          LockWait wait, bool* locked) {
    // Cleared first, so a true left from an earlier call does not survive the early returns below.
    if (locked != nullptr) *locked = false;
    // sqlite3_open_v2 would report a missing file only vaguely; a directory
    // would open and fail later.
    error = FileProblem(path);
    if (!error.empty()) return nullptr;
    if (const FileKind kind = IdentifyFile(path); IsUnreadableBytes(kind)) {
        error = DescribeFoundInstead(kind, path);
        return nullptr;
    }
    std::string engineError;
    db::UniqueConnection db = db::OpenConnection(path, SQLITE_OPEN_READONLY, &engineError);
    if (!db) {
        error = "cannot open " + path + ": " + engineError;
        // The engine's own limit on a path (512 bytes on Unix), which the system does not share.
        std::error_code ec;
        // Measured on the absolute path, because a short relative name can still be too long: a
        // 20-byte name in a 500-byte folder makes 521 with the separator.
        const size_t length =
            platform::AbsolutePath(platform::PathFromUtf8(path), ec).u8string().size();
        if (length >= 512) {
            error += " (its full path of " + std::to_string(length) +
                     " characters is longer than the database engine accepts)";
        }
        return nullptr;
    }
    // Set before the probe, so that its read already waits for locks as the caller asked. `wait`
    // is moved from here on.
    db::SetLockWait(db, std::move(wait));
    // The same readability test as the database object's: the catalogue must read.
    int rc = SQLITE_ERROR;
    int extended = SQLITE_OK;
    std::string engineMessage;
    {
        db::Statement probe(db.get(), "select * from sqlite_master;");
        // When preparing fails there is nothing to step, so the code comes from the connection.
        // Otherwise every row is stepped through, and only a catalogue read to its end leaves
        // SQLITE_DONE in `rc`.
        rc = probe ? probe.step() : sqlite3_errcode(db.get());
        while (rc == SQLITE_ROW) rc = probe.step();
        // Code and text belong to the connection and later calls overwrite them, so they are
        // copied while the probe still exists.
        extended = sqlite3_extended_errcode(db.get());
        engineMessage = db::ErrorText(db.get());
    }
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 255 is 5,
    // SQLITE_BUSY. A wait given up refuses the file whatever `rc` says, even SQLITE_DONE.
    if (db::LockWaitsGivenUp(db) > 0 || (rc & 0xff) == SQLITE_BUSY) {
        if (locked != nullptr) *locked = true;
        error = kInUseText;
        return nullptr;
    }
    if (rc == SQLITE_DONE) return db;
    if (extended == SQLITE_READONLY_ROLLBACK) {
        // Reading only, the engine may not roll the interrupted change back.
        error = path +
                " was left in the middle of a change by a program that ended early (its "
                "journal " +
                path +
                "-journal is still there). Opening it read-write repairs it: "
                "convert does so, or open it once in the client program; this command only reads.";
    } else {
        error = path + " cannot be read as a database (" + engineMessage + ")";
    }
    return nullptr;
}

std::string UnknownUnitMessage(const std::string& whose, const std::string& unitText) {
    return whose + " settings give the unit \"" + unitText +
           "\", which Gramshift does not know; pass --unit kg or --unit lb.";
}

// The match is exact and case-sensitive: "KG" or "kg " gives nullopt.
std::optional<Unit> ParseUnit(const std::string& text) {
    if (text == "kg") return Unit::Kilograms;
    if (text == "lb") return Unit::Pounds;
    return std::nullopt;
}

}  // namespace gs::cli
