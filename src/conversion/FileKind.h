#pragma once
// What a file chosen as a client database turned out to be, told before it
// is opened, so that the person hears what was found instead of an engine
// error. Both front ends say it in the same words.

#include <string>
#include <vector>

struct sqlite3;

namespace gs {

enum class FileKind {
    Missing,
    Folder,
    NotRegular,  // a device, a pipe...: opening it could block or read forever
    Empty,       // 0 bytes, and no journal or WAL beside it that could hold its content
    Text,        // readable text, not an SQLite header
    NotSqlite,   // other bytes: not SQLite, or encrypted
    Sqlite,      // the SQLite header; whether it is a client database is the content's business
};

FileKind IdentifyFile(const std::string& path);

// Empty, text or other bytes: said as what it is, never opened as a database.
inline bool IsNoDatabase(FileKind kind) {
    return kind == FileKind::Empty || kind == FileKind::Text || kind == FileKind::NotSqlite;
}
// What SQLite itself would take for a database it cannot read ("Wrong password").
inline bool IsUnreadableBytes(FileKind kind) {
    return kind == FileKind::Text || kind == FileKind::NotSqlite;
}

// What was found instead of a database, with `subject` ("This file", or the
// path) as the sentence's subject, without a final full stop; "" for Sqlite
// and Missing, which other texts describe.
std::string DescribeFoundInstead(FileKind kind, const std::string& subject);

// The converted tables the database lacks (none can be told: all of them).
std::vector<std::string> MissingConvertedTables(sqlite3* db);

// True when the database has none of the converted tables: it belongs to
// another program.
bool IsOtherProgramsDatabase(sqlite3* db);

// "This file is not a QEL client database (no table TrExercs, ... or SpSet)",
// with `subject` as for DescribeFoundInstead.
std::string NotClientDatabaseText(const std::string& subject);

}  // namespace gs
