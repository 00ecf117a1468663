/*
 * Moves a finished file over another name and reports success only once the move itself has been
 * flushed. Windows does both in one call; elsewhere a rename is followed by a flush of the
 * target's folder.
 */
#include "DurableFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace gs::platform {

#ifdef _WIN32

namespace {

std::string LastError() {
    return "system error " + std::to_string(GetLastError());
}

}  // namespace

bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
    // which could be cut off halfway.
    if (!MoveFileExW(PathFromUtf8(from).wstring().c_str(), PathFromUtf8(to).wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot replace " + to + ": " + LastError();
        return false;
    }
    return true;
}

#else

namespace {

// Closes the folder on each way out, after the error text has read errno. Copying is off because
// two owners would close the same number twice.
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

private:
    int m_fd;
};

std::string Why() {
    return std::generic_category().message(errno);
}

}  // namespace

bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot replace " + to + ": " + Why();
        return false;
    }
    // The rename is only as durable as the folder that records it.
    const std::filesystem::path folder = std::filesystem::absolute(PathFromUtf8(to)).parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here comes after the rename: `to` already holds the new file, and false means only
    // that its durability is not assured.
    if (!directory.ok() || ::fsync(directory.get()) != 0) {
        error = "cannot flush the folder of " + to + ": " + Why();
        return false;
    }
    return true;
}

#endif

}  // namespace gs::platform
