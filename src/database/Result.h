#pragma once
// What one engine call did, in a header of its own so that code which only
// passes results on (the window's headers among them) needs no sqlite3.h.

#include <string>

namespace gs::db {

// The engine's result code and, on failure, its message, taken when the call
// failed, so no later call on the connection can change it.
struct Result {
    static constexpr int kOk = 0;    // SQLITE_OK
    static constexpr int kBusy = 5;  // SQLITE_BUSY
    int code = kOk;
    std::string message;
    bool ok() const { return code == kOk; }
    explicit operator bool() const { return ok(); }
    // The engine gave up waiting for another connection's lock.
    bool busy() const { return (code & 0xff) == kBusy; }
};

}  // namespace gs::db
