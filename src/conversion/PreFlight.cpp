#include "PreFlight.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "PassTable.h"
#include "Preparation.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "platform/Utf8Path.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace gs {

namespace {

namespace fs = std::filesystem;

// Pages written besides the tables' own: page 1, the Log and settings
// tables, the journal's header sector.
constexpr uintmax_t kExtraJournalPages = 16;

std::optional<uintmax_t> SystemFreeSpace(const std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::space_info space = fs::space(platform::PathFromUtf8(folder), ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    return space.available;
}

std::string SystemFolderWritable(const std::string& folder) {
#ifdef _WIN32
    // Permissions there are lists the mode bits do not show: try it.
    const fs::path probe = platform::PathFromUtf8(folder) / ".gramshift-write-test";
    std::error_code ec;
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        if (!file) return "a file cannot be made there";
    }
    fs::remove(probe, ec);
    return {};
#else
    // Asks without writing; a read-only file system answers no as well.
    if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
    return std::generic_category().message(errno);
#endif
}

struct TableBytes {
    uintmax_t journal = 0;  // the rollback journal's upper bound
    uintmax_t growth = 0;   // what the exercise tables may grow by
};

// The bytes a rollback journal holds for every page of the converted tables,
// their indexes and the free list (a page and 8 bytes each): an upper bound,
// as rows the conversion leaves alone are counted too, and pages added at the
// end of the file are never journaled. The set data of the exercise tables
// doubles in grams, so those tables may grow by their own size. Read with
// the dbstat table when the engine has it; without it the whole file is the
// bound for both.
std::optional<TableBytes> BytesFromPages(sqlite3* db) {
    const auto list = [](auto&& names) {
        std::string quoted;
        for (const char* table : names)
            quoted += std::string(quoted.empty() ? "'" : ",'") + table + "'";
        return "SELECT name FROM sqlite_master WHERE tbl_name COLLATE NOCASE IN (" + quoted + ")";
    };
    const std::string owned = list(kConvertedTables);
    const std::string exercises = list(std::array{"TrExercs", "HiExercs"});
    // The aggregate form reads one row per btree; older engines know only
    // the page-by-page one.
    for (const char* source : {"dbstat('main', 1)", "dbstat('main')"}) {
        const std::string sql = std::string("SELECT sum(pgsize), sum(CASE WHEN name IN (") +
                                exercises + ") THEN pgsize ELSE 0 END) FROM " + source +
                                " WHERE name IN (" + owned + ");";
        db::Statement select(db, sql);
        if (!select || select.step() != SQLITE_ROW) continue;
        const int64_t bytes = select.isNull(0) ? 0 : select.columnInt64(0);
        const int64_t growth = select.isNull(1) ? 0 : select.columnInt64(1);
        const int64_t pageSize = db::QueryLastInt(db, "PRAGMA page_size;", 4096);
        // Free pages the rewritten rows may take are journaled too.
        const int64_t pages = (pageSize > 0 ? bytes / pageSize : 0) +
                              db::QueryLastInt(db, "PRAGMA freelist_count;", 0);
        return TableBytes{static_cast<uintmax_t>(pages) * static_cast<uintmax_t>(pageSize + 8) +
                              kExtraJournalPages * static_cast<uintmax_t>(pageSize + 8),
                          static_cast<uintmax_t>(growth)};
    }
    return std::nullopt;
}

// A connection the engine opened read-only, because the file or its folder
// refuses writing, would take the lock and fail only at the first write.
std::optional<PreFlightCheck> ReadOnlyCheck(sqlite3* db) {
    if (sqlite3_db_readonly(db, "main") != 1) return std::nullopt;
    return PreFlightCheck{PreFlightCheck::Kind::Lock, false,
                          "The database file cannot be written (it is read-only for this user)."};
}

PreFlightCheck LockCheck(sqlite3* db, const db::UniqueConnection& owner, bool& locked) {
    if (std::optional<PreFlightCheck> readOnly = ReadOnlyCheck(db)) return *readOnly;
    PreFlightCheck check{PreFlightCheck::Kind::Lock, true, {}};
    // Takes the lock a conversion takes first and gives it back: no page is
    // written, so there is no journal either.
    const db::Transaction probe(db);
    if (probe.ok()) {
        check.sentence = "The database can be locked for writing.";
        return check;
    }
    const db::Result& begun = probe.begun();
    check.ok = false;
    if (db::LockWaitsGivenUp(owner) > 0 || begun.busy() || (begun.code & 0xff) == SQLITE_LOCKED) {
        locked = true;
        check.sentence = "The database is in use by another program.";
    } else {
        check.sentence = "The database cannot be locked for writing (" + begun.message + ").";
    }
    return check;
}

}  // namespace

bool PreFlightReport::ok() const {
    return FirstProblem().empty();
}

std::string PreFlightReport::FirstProblem() const {
    for (const PreFlightCheck& check : checks)
        if (!check.ok) return check.sentence;
    return {};
}

std::string DescribeBytes(uintmax_t bytes) {
    if (bytes < uintmax_t{1024} * 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

namespace {

std::string FolderOf(const std::string& path) {
    const fs::path file = platform::PathFromUtf8(path);
    std::error_code ec;
    fs::path folder = platform::AbsolutePath(file, ec).parent_path();
    if (ec) folder = file.parent_path();
    return platform::Utf8FromPath(folder);
}

std::string FolderProblemIn(const std::string& folder, const PreFlightSystem& system) {
    const std::string problem =
        system.folderWritable ? system.folderWritable(folder) : SystemFolderWritable(folder);
    if (problem.empty()) return {};
    return "The database's folder " + folder + " cannot be written (" + problem +
           "), so neither the backup nor the rollback journal can be made there.";
}

// Everything but the lock: `db` (may be null) is an open connection to the
// file; `lockCheck` is what was found of the lock.
PreFlightReport Assess(sqlite3* db, const std::string& path, const PreFlightOptions& options,
                       const std::function<PreFlightCheck(PreFlightReport&)>& lockCheck) {
    PreFlightReport report;
    const auto freeSpace = options.system.freeSpace ? options.system.freeSpace : SystemFreeSpace;
    const fs::path file = platform::PathFromUtf8(path);
    std::error_code ec;
    const std::string folder = FolderOf(path);
    report.fileBytes = fs::file_size(file, ec);
    if (ec) report.fileBytes = 0;

    std::string spaceError;
    report.freeBytes = freeSpace(folder, spaceError);
    const uintmax_t backupBytes = options.backup ? report.fileBytes : 0;

    // Bounds from the whole file: every page journaled (at least 512 bytes
    // each, 8 more in the journal), every byte growing. Reading the tables'
    // pages takes a scan of them; it is only worth it when these do not fit.
    const uintmax_t wholeJournal =
        report.fileBytes + report.fileBytes / 512 * 8 + kExtraJournalPages * (uintmax_t{65536} + 8);
    const bool roomy = report.freeBytes && !options.exactJournal &&
                       *report.freeBytes >= backupBytes + wholeJournal + report.fileBytes;
    const std::optional<TableBytes> fromPages =
        db != nullptr && !roomy ? BytesFromPages(db) : std::nullopt;
    report.journalFromPages = fromPages.has_value();
    report.journalBytes = fromPages ? fromPages->journal : wholeJournal;
    report.growthBytes = fromPages ? fromPages->growth : report.fileBytes;
    const std::string unknownSpace =
        "The free space beside the database could not be told (" + spaceError + ").";
    if (options.backup) {
        PreFlightCheck check{PreFlightCheck::Kind::BackupSpace, true, {}};
        if (!report.freeBytes) {
            check.unknown = true;
            check.sentence = unknownSpace;
        } else if (*report.freeBytes < backupBytes) {
            check.ok = false;
            check.sentence =
                "There is not enough free space beside the database for its backup: it "
                "needs about " +
                DescribeBytes(backupBytes) + " and " + DescribeBytes(*report.freeBytes) +
                " are free.";
        } else {
            check.sentence = "There is room for the backup (" + DescribeBytes(backupBytes) + ").";
        }
        report.checks.push_back(check);
    }
    {
        PreFlightCheck check{PreFlightCheck::Kind::JournalSpace, true, {}};
        const uintmax_t conversion = report.journalBytes + report.growthBytes;
        const uintmax_t needed = backupBytes + conversion;
        if (!report.freeBytes) {
            check.unknown = true;
            check.sentence = unknownSpace;
        } else if (*report.freeBytes < needed) {
            check.ok = false;
            check.sentence =
                "There is not enough free space beside the database for the "
                "conversion's rollback journal and the larger converted data: they "
                "need about " +
                DescribeBytes(conversion) + (options.backup ? " besides the backup" : "") +
                " and " + DescribeBytes(*report.freeBytes) + " are free.";
        } else {
            check.sentence =
                "There is room for the rollback journal and the larger converted data "
                "(about " +
                DescribeBytes(conversion) + ").";
        }
        report.checks.push_back(check);
    }
    report.checks.push_back(lockCheck(report));
    {
        PreFlightCheck check{PreFlightCheck::Kind::Folder, true, {}};
        const std::string problem = FolderProblemIn(folder, options.system);
        if (problem.empty()) {
            check.sentence = "The database's folder may be written.";
        } else {
            check.ok = false;
            check.sentence = problem;
        }
        report.checks.push_back(check);
    }
    return report;
}

}  // namespace

std::string FolderProblem(const std::string& path, const PreFlightSystem& system) {
    return FolderProblemIn(FolderOf(path), system);
}

PreFlightReport CheckBeforeConversion(const std::string& path, const PreFlightOptions& options) {
    std::string openError;
    db::UniqueConnection db = db::OpenConnection(path, SQLITE_OPEN_READWRITE, &openError);
    if (db) db::SetLockWait(db, options.wait);
    return Assess(db.get(), path, options, [&](PreFlightReport& report) {
        if (db) return LockCheck(db.get(), db, report.locked);
        return PreFlightCheck{PreFlightCheck::Kind::Lock, false,
                              "The database cannot be opened for writing (" + openError + ")."};
    });
}

PreFlightReport CheckUnderLock(sqlite3* db, const std::string& path,
                               const PreFlightOptions& options) {
    return Assess(db, path, options, [db](PreFlightReport&) {
        if (std::optional<PreFlightCheck> readOnly = ReadOnlyCheck(db)) return *readOnly;
        return PreFlightCheck{PreFlightCheck::Kind::Lock, true,
                              "The database is locked for this conversion."};
    });
}

}  // namespace gs
