#pragma once
// Whole-content snapshots of a database file, for "exactly as before" checks.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace testsupport {

// Every table (name order) with every row (rowid order where there is one) and
// every value with its storage class, as one text.
std::string DigestDatabase(const std::string& path);

// Runs SQL on a file, failing the current test on an engine error.
void ExecSql(const std::string& path, const std::string& sql);

// Column 0 of every row, as text (NULL as "NULL", blobs as upper-case hex).
std::vector<std::string> QueryColumn(const std::string& path, const std::string& sql);

// Copies a file over another, which may exist. (MinGW's copy_file refuses an
// existing target even with overwrite_existing.)
void CopyFileReplacing(const std::string& from, const std::string& to);

// A fresh file name in a per-test temporary directory (removed with the object).
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const;
    // The names of what the directory holds, sorted: "nothing else was made".
    std::vector<std::string> Names() const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace testsupport
