/*
 * Copies, fingerprints and inspects the SQLite files that the reliability tests convert. There are
 * two fingerprints: a text digest that is filtered line by line, and a hash fed straight from the
 * rows. Both put the fixed mark "<time>" in place of the time in the conversion's own Log row, so
 * that results of separate runs can be compared. Copies are made of the database file alone, which
 * is why a source with journal content beside it is refused.
 */
#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/SampleFixture.h"

namespace reliability {

void MakeSample(const std::string& path, int rows, gs::Unit unit, unsigned seed) {
    testsupport::WriteSample(path, rows, unit, true, seed);
}

std::string ConvertedDigest(const std::string& path) {
    std::istringstream in(testsupport::DigestDatabase(path));
    std::string digest;
    std::string line;
    bool inLog = false;
    while (std::getline(in, line)) {
        // A line that opens with '[' starts a new section, so the flag holds only up to the next
        // header and the same text in another table is left alone.
        if (!line.empty() && line[0] == '[') inLog = line == "[Log]";
        // The conversion's own Log row: its time (fourth value) is the moment it ran.
        if (inLog && line.find("t'QEL Gramshift'") != std::string::npos) {
            // Each pass moves start just past the next separator: for "a|b|c|d|e" it goes to 2, 4
            // and 6, end is 7, and the line becomes "a|b|c|<time>|e".
            size_t start = 0;
            for (int field = 0; field < 3 && start != std::string::npos; ++field)
                start = line.find('|', start) + 1;
            const size_t end = line.find('|', start);
            if (start != 0 && end != std::string::npos) line.replace(start, end - start, "<time>");
        }
        digest += line + "\n";
    }
    return digest;
}

namespace {

// FNV-1a, fed value by value with a type tag and a length, so no two
// different contents read alike by concatenation.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    }
    // The tag keeps an integer 0 apart from a real 0.0, whose eight bytes are zero as well.
    void AddTagged(char tag, const void* data, size_t size) {
        Add(&tag, 1);
        const uint64_t length = size;
        Add(&length, sizeof length);
        Add(data, size);
    }
};

}  // namespace

// Tables are taken by name and rows by rowid, so the order in which tables were created does not
// change the hash. When the file cannot be opened, the test failure is recorded first and the 0
// returned is no hash at all.
size_t ContentHash(const std::string& path) {
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(db) << path;
    if (!db) return 0;
    std::vector<std::string> tables;
    {
        gs::db::Statement list(db.get(),
                               "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        while (list.step() == SQLITE_ROW) tables.push_back(list.columnText(0));
    }
    Fnv fnv;
    for (const auto& table : tables) {
        fnv.AddTagged('T', table.data(), table.size());
        gs::db::Statement rows(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        // A WITHOUT ROWID table has no rowid to sort by, so the first query cannot be prepared for
        // it.
        if (!rows) rows = gs::db::Statement(db.get(), "SELECT * FROM \"" + table + "\"");
        const int columns = sqlite3_column_count(rows.get());
        const bool log = table == "Log";
        while (rows.step() == SQLITE_ROW) {
            fnv.AddTagged('R', nullptr, 0);
            // The conversion's own Log row: its time (fourth value) is the moment it ran.
            const bool ownLogRow = log && columns > 3 && rows.columnText(2) == "QEL Gramshift";
            for (int c = 0; c < columns; ++c) {
                const int type = rows.columnType(c);
                if (ownLogRow && c == 3) {
                    fnv.AddTagged('t', "<time>", 6);
                } else if (type == SQLITE_NULL) {
                    fnv.AddTagged('N', nullptr, 0);
                } else if (type == SQLITE_INTEGER) {
                    const int64_t value = rows.columnInt64(c);
                    fnv.AddTagged('I', &value, sizeof value);
                } else if (type == SQLITE_FLOAT) {
                    const double value = rows.columnDouble(c);
                    fnv.AddTagged('F', &value, sizeof value);
                } else {
                    // The pointer is fetched before the byte count, the order SQLite advises. An
                    // empty blob gives a null pointer and size 0, and Add then reads nothing.
                    const void* bytes = sqlite3_column_blob(rows.get(), c);
                    const int size = sqlite3_column_bytes(rows.get(), c);
                    fnv.AddTagged(type == SQLITE_TEXT ? 'S' : 'B', bytes,
                                  static_cast<size_t>(size));
                }
            }
        }
    }
    return static_cast<size_t>(fnv.h);
}

void CopyDatabase(const std::string& from, const std::string& to) {
    // The assertion leaves only this function, so the caller runs on with a recorded failure. A
    // journal with content may hold data that a copy of the main file alone would miss.
    ASSERT_FALSE(HasJournal(from)) << from;
    // A journal or WAL left over from an earlier target could be taken by SQLite for the new
    // file's own. A missing file is no error to remove, and copy_file sets ec anew, so the check
    // below sees the copy's result alone.
    std::error_code ec;
    // MinGW's copy_file refuses an existing target even with overwrite_existing.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(to + suffix, ec);
    std::filesystem::copy_file(from, to, ec);
    ASSERT_FALSE(ec) << ec.message();
}

bool HasJournal(const std::string& path) {
    // A read-only reader of a WAL file leaves an empty -wal behind; only content counts.
    for (const char* suffix : {"-journal", "-wal"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path + suffix, ec);
        // For a missing file file_size sets ec and returns the largest value of its type, so ec
        // has to be looked at before the size.
        if (!ec && size > 0) return true;
    }
    return false;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunToEnd(argv);
}

}  // namespace reliability
