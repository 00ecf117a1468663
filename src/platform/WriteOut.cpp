#include "WriteOut.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gs::platform {

#if defined(__linux__)

int OpenForWriteOut(const char* path) {
    // Read-only is enough: the write-out works on the file, not the descriptor.
    return path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
}

void CloseForWriteOut(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

bool IsDescriptorOf(int descriptor, const char* path) {
    struct stat open {};
    struct stat named {};
    return descriptor >= 0 && path != nullptr && fstat(descriptor, &open) == 0 &&
           stat(path, &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

bool StartWriteOut(int descriptor) {
    // Whole file; pages already on their way are left alone, nothing is waited for.
    return sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
}

}  // namespace

#else

int OpenForWriteOut(const char*) {
    return -1;
}

void CloseForWriteOut(int) {}

bool IsDescriptorOf(int, const char*) {
    return false;
}

namespace {

bool StartWriteOut(int) {
    return false;
}

}  // namespace

#endif

BackgroundWriteOut::BackgroundWriteOut(int descriptor)
    : m_descriptor(descriptor), m_thread([this] { Run(); }) {}

BackgroundWriteOut::~BackgroundWriteOut() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void BackgroundWriteOut::Request() {
    {
        const std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_changed.notify_one();
}

int BackgroundWriteOut::Started() {
    const std::lock_guard lock(m_mutex);
    return m_started;
}

void BackgroundWriteOut::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested || m_stopping; });
        if (!m_requested) return;  // a request made before the stop is still started
        m_requested = false;
        lock.unlock();
        const bool started = StartWriteOut(m_descriptor);
        lock.lock();
        if (started) ++m_started;
    }
}

}  // namespace gs::platform
