#include "DurableFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr size_t kChunk = 1 << 20;

}  // namespace

#ifdef _WIN32

namespace {

std::string LastError() { return "system error " + std::to_string(GetLastError()); }

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() {
        if (ok()) CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

bool CopyFileFlushed(const std::string& from, const std::string& to, std::string& error,
                     const std::function<void()>& betweenChunks) {
    Handle in(CreateFileW(PathFromUtf8(from).wstring().c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.ok()) {
        error = "cannot read " + from + ": " + LastError();
        return false;
    }
    Handle out(CreateFileW(PathFromUtf8(to).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok()) {
        error = "cannot write " + to + ": " + LastError();
        return false;
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = "cannot read " + from + ": " + LastError();
            return false;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) {
            error = "cannot write " + to + ": " + LastError();
            return false;
        }
        if (betweenChunks) betweenChunks();
    }
    if (!FlushFileBuffers(out.get())) {
        error = "cannot flush " + to + ": " + LastError();
        return false;
    }
    return true;
}

bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error) {
    if (!MoveFileExW(PathFromUtf8(from).wstring().c_str(), PathFromUtf8(to).wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot replace " + to + ": " + LastError();
        return false;
    }
    return true;
}

#else

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool ok() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Closes now, reporting a failed close (a late write error) as false.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

std::string Why() { return std::strerror(errno); }

}  // namespace

bool CopyFileFlushed(const std::string& from, const std::string& to, std::string& error,
                     const std::function<void()>& betweenChunks) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) {
        error = "cannot read " + from + ": " + Why();
        return false;
    }
    struct stat info {};
    const mode_t mode = ::fstat(in.get(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!out.ok()) {
        error = "cannot write " + to + ": " + Why();
        return false;
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + from + ": " + Why();
            return false;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                error = "cannot write " + to + ": " + Why();
                return false;
            }
            done += put;
        }
        if (betweenChunks) betweenChunks();
    }
    if (::fsync(out.get()) != 0 || !out.Close()) {
        error = "cannot flush " + to + ": " + Why();
        return false;
    }
    return true;
}

bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot replace " + to + ": " + Why();
        return false;
    }
    // The rename is only as durable as the folder that records it.
    const std::filesystem::path folder = std::filesystem::absolute(PathFromUtf8(to)).parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.ok() || ::fsync(directory.get()) != 0) {
        error = "cannot flush the folder of " + to + ": " + Why();
        return false;
    }
    return true;
}

#endif

}  // namespace platform
