// The passes' row counts, most of the preparation: a count of a table with a
// filter decodes every row's filter column. A big table is cut into ranges of
// rowids, and a few connections of their own count ranges while this one
// counts the rest.
//
// They see what this connection sees because its read lock keeps any writer
// from committing until the counts are done. That holds in the rollback
// journal modes only: a file in WAL mode, or a connection outside a
// transaction, is counted here alone. A range a helper could not count (no
// lock at once, any error) is counted here afterwards, so the counts never
// depend on the helpers. They open the file by its name, as the run does.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PassTable.h"
#include "Preparation.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"

namespace gs {

namespace {

// A quarter of a millisecond of counting or so: the helpers begin a
// millisecond late (a connection's start), and small parts share out what
// is left then evenly, so that no connection ends long after the others.
constexpr int64_t kRowidsPerPart = 4096;
constexpr unsigned kMostHelpers = 3;
constexpr uint64_t kMostPartsPerTable = 64;

// A count reads every page once and never again. With the connection's usual
// cache each page read takes a fresh buffer until the cache is full, and
// touching new memory for the first time costs more than counting the rows
// on the page; a few recycled buffers serve a scan just as well. The
// connection's own size is back when the counts are done.
class ScanPageCache {
public:
    explicit ScanPageCache(sqlite3* db)
        : m_db(db), m_saved(db::QueryLastInt(db, "PRAGMA cache_size;", 0)) {
        if (m_saved != 0) db::Exec(db, "PRAGMA cache_size = " + std::to_string(kPages) + ";");
    }
    ~ScanPageCache() {
        if (m_saved != 0) db::Exec(m_db, "PRAGMA cache_size = " + std::to_string(m_saved) + ";");
    }
    ScanPageCache(const ScanPageCache&) = delete;
    ScanPageCache& operator=(const ScanPageCache&) = delete;

private:
    static constexpr int kPages = 16;
    sqlite3* m_db;
    int32_t m_saved;
};

struct Part {
    size_t pass = 0;  // in kPasses
    int64_t first = 0;
    int64_t last = 0;  // included
    std::optional<int32_t> count;
};

// The ranges of the passes' rowids, each big table's cut into parts. An empty
// table, or one whose rowids cannot be read, has no part and is counted whole.
std::vector<Part> CutIntoParts(sqlite3* db) {
    std::vector<Part> parts;
    for (size_t i = 0; i < kPasses.size(); ++i) {
        const std::string table = kPasses[i].table;
        // Two subqueries: each is one step down the tree, both in one would be a scan.
        db::Statement ends(db, "SELECT (SELECT min(rowid) FROM " + table +
                                   "), (SELECT max(rowid) FROM " + table + ");");
        if (!ends || ends.step() != SQLITE_ROW || ends.isNull(0)) continue;
        const int64_t first = ends.columnInt64(0);
        const int64_t last = ends.columnInt64(1);
        // Unsigned, so that the span of any two rowids fits; far-apart rowids
        // make wide parts, never more than a few dozen.
        const auto offsetOf = [first](uint64_t offset) {
            return static_cast<int64_t>(static_cast<uint64_t>(first) + offset);
        };
        const uint64_t span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first);
        const uint64_t count = std::min<uint64_t>(span / kRowidsPerPart + 1, kMostPartsPerTable);
        const uint64_t width = span / count + 1;
        for (uint64_t offset = 0;; offset += width) {
            const uint64_t end = span - offset < width ? span : offset + width - 1;
            parts.push_back({.pass = i,
                             .first = offsetOf(offset),
                             .last = offsetOf(end),
                             .count = std::nullopt});
            if (end == span) break;
        }
    }
    return parts;
}

// Counts parts on one connection, keeping a pass's statement for its next part.
class PartCounter {
public:
    explicit PartCounter(sqlite3* db) : m_db(db) {}

    std::optional<int32_t> Count(const Part& part) {
        const ConversionPass& pass = kPasses[part.pass];
        if (!m_count || m_pass != part.pass) {
            m_count = db::Statement(m_db, StatementsOf(pass).countRange);
            m_pass = part.pass;
        } else if (!m_count.reset()) {
            return std::nullopt;
        }
        const int next = m_count ? BindPassFilter(m_count, pass) : 0;
        if (next == 0 || !m_count.bindInt64(next, part.first) ||
            !m_count.bindInt64(next + 1, part.last) || m_count.step() != SQLITE_ROW)
            return std::nullopt;
        return m_count.columnInt(0);
    }

private:
    sqlite3* m_db;
    db::Statement m_count;
    size_t m_pass = 0;
};

// Takes parts in turn until none is left or one fails; a failed one stays
// uncounted and this connection counts no more.
void CountParts(std::vector<Part>& parts, std::atomic<size_t>& next, PartCounter& counter) {
    for (size_t i = next.fetch_add(1); i < parts.size(); i = next.fetch_add(1)) {
        parts[i].count = counter.Count(parts[i]);
        if (!parts[i].count) return;
    }
}

unsigned HelpersFor(sqlite3* db, const std::string& path, const std::vector<Part>& parts) {
    // Outside a transaction nothing holds the file still between two reads.
    if (sqlite3_get_autocommit(db) != 0 || parts.size() < 2 || path.empty()) return 0;
    db::Statement mode(db, "PRAGMA main.journal_mode;");
    if (!mode || mode.step() != SQLITE_ROW || mode.columnText(0) == "wal") return 0;
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1U);
    return std::min({kMostHelpers, processors - 1, static_cast<unsigned>(parts.size() - 1)});
}

// A helper's connection: read-only, a few pages of cache, and no waiting for
// a lock (a writer about to commit would wait for this connection's own).
db::UniqueConnection OpenHelper(const std::string& path) {
    db::UniqueConnection helper = db::OpenConnection(path, SQLITE_OPEN_READONLY, nullptr);
    if (!helper) return helper;
    db::SetLockWait(
        helper,
        LockWait{.limit = std::chrono::milliseconds(0), .stopRequested = {}, .onWaiting = {}});
    db::KeepFewPages(helper.get());
    if (!db::Exec(helper.get(), "BEGIN;")) helper.reset();
    return helper;
}

void CountAlongsideHelpers(sqlite3* db, std::vector<Part>& parts) {
    std::atomic<size_t> next{0};
    const char* name = sqlite3_db_filename(db, "main");  // "" for a database in memory
    const std::string path = name != nullptr ? name : "";
    const unsigned helpers = HelpersFor(db, path, parts);
    std::vector<std::jthread> threads;
    try {
        for (unsigned i = 0; i < helpers; ++i) {
            threads.emplace_back([&parts, &next, &path] {
                try {
                    const db::UniqueConnection helper = OpenHelper(path);
                    if (!helper) return;
                    const db::ReadAheadScope readAhead(helper.get());
                    PartCounter counter(helper.get());
                    CountParts(parts, next, counter);
                } catch (const std::exception&) {  // its part stays uncounted
                }
            });
        }
    } catch (const std::exception&) {  // fewer threads: more for this one
    }
    PartCounter counter(db);
    CountParts(parts, next, counter);
}

}  // namespace

int32_t CountTableRows(sqlite3* db, const ConversionPass& pass, const MessageSink& report) {
    db::Statement count(db, StatementsOf(pass).count);
    if (!count) {
        ReportEngineError(report, 366, count);
        return 0;
    }
    if (BindPassFilter(count, pass) == 0) return 0;
    int32_t result = 0;
    while (count.step() == SQLITE_ROW) result = count.columnInt(0);
    return result;
}

RowCounts CountRows(sqlite3* db, const MessageSink& report) {
    const ScanPageCache scanCache(db);
    const db::ReadAheadScope readAhead(db);  // and read in runs, not a system call a page
    std::vector<Part> parts = CutIntoParts(db);
    CountAlongsideHelpers(db, parts);
    RowCounts counts;
    for (size_t i = 0; i < counts.perTable.size(); ++i) {
        int32_t rows = 0;
        bool whole = true;
        bool any = false;
        for (const Part& part : parts) {
            if (part.pass != i) continue;
            any = true;
            whole = whole && part.count.has_value();
            rows += part.count.value_or(0);
        }
        // Uncounted parts, a table without rowids or an error: the whole
        // table here, which also says what went wrong.
        counts.perTable[i] = any && whole ? rows : CountTableRows(db, kPasses[i], report);
        counts.total += counts.perTable[i];
    }
    return counts;
}

}  // namespace gs
