#pragma once
// Starting a file's way to the disk early. The sync that ends a transaction
// waits for every page the transaction wrote; asked to start on them while
// the writer goes on, the disk works while the engine computes, and the sync
// finds most pages written. Only a hint: durability rests on the sync alone,
// and the system may write a changed page at any time anyway. Where there is
// no such call (Windows), no descriptor is ever given and nothing is started.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace gs::platform {

// A descriptor of its own on the file at `path`, for the write-out only, or
// -1. Never for a file the engine locks: closing any descriptor of a file
// lets go of the process's locks on it.
int OpenForWriteOut(const char* path);
void CloseForWriteOut(int descriptor);

// Whether `descriptor` is open on the file at `path` (the file itself, not
// only a file of that name).
bool IsDescriptorOf(int descriptor, const char* path);

// A thread that starts the write-out of what `descriptor`'s file holds
// unwritten each time it is asked, without the asker waiting. The
// descriptor must stay open until the object is gone.
class BackgroundWriteOut {
public:
    explicit BackgroundWriteOut(int descriptor);
    ~BackgroundWriteOut();
    BackgroundWriteOut(const BackgroundWriteOut&) = delete;
    BackgroundWriteOut& operator=(const BackgroundWriteOut&) = delete;

    void Request();
    // How many write-outs were started, for the tests.
    int Started();

private:
    void Run();

    const int m_descriptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_stopping = false;
    int m_started = 0;
    std::thread m_thread;  // last: starts once the rest is set
};

}  // namespace gs::platform
