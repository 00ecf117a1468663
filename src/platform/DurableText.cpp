/*
 * Writes the text to a scratch file, flushes it, and only then renames it over the target, so the
 * target name does not show a half-written text. Each step runs only if the one before succeeded,
 * and the scratch file is removed on failure.
 */
#include "DurableText.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "DurableFile.h"
#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace gs::platform {

namespace {

#ifdef _WIN32
bool WriteAndFlush(const std::string& path, std::string_view contents, std::string& error) {
    HANDLE file = CreateFileW(PathFromUtf8(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot write " + path + ": system error " + std::to_string(GetLastError());
        return false;
    }
    DWORD written = 0;
    // The size check also catches a text of 4 GiB or more: the DWORD cast cuts its length, so
    // `written` cannot equal the full size.
    const bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size() && FlushFileBuffers(file);
    if (!ok) error = "cannot write " + path + ": system error " + std::to_string(GetLastError());
    CloseHandle(file);
    return ok;
}
#else
bool WriteAndFlush(const std::string& path, std::string_view contents, std::string& error) {
    // O_TRUNC lets a scratch file left by an earlier crash be written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::generic_category().message(errno);
        return false;
    }
    size_t done = 0;
    while (done < contents.size()) {
        // write may take fewer bytes than asked, so the loop goes on from `done`; a signal before
        // any byte was written (EINTR) just repeats the call.
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == contents.size() && ::fsync(fd) == 0;
    if (!ok) error = "cannot write " + path + ": " + std::generic_category().message(errno);
    const bool closed = ::close(fd) == 0;
    // A failed close counts as a failed write, but its message must not replace that of an earlier
    // failure.
    if (ok && !closed)
        error = "cannot write " + path + ": " + std::generic_category().message(errno);
    return ok && closed;
}
#endif

}  // namespace

bool WriteFileFlushed(const std::string& path, std::string_view contents, std::string& error) {
    const std::string scratch = path + ".partial";
    if (WriteAndFlush(scratch, contents, error) && ReplaceFileFlushed(scratch, path, error))
        return true;
    // The error_code overload does not throw, and its result is dropped so that `error` keeps the
    // first cause.
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(scratch), ec);
    return false;
}

}  // namespace gs::platform
