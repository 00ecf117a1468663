#pragma once
// Something that happens once, for threads to wait on. Not std::latch: the
// C++ library of the Windows build (no futex to wait on) can miss a latch's
// wake-up when count_down() comes just as wait() begins, and the waiter then
// sleeps for ever; a conversion hung after its passes that way.

#include <condition_variable>
#include <mutex>

namespace gs::platform {

class OneShotEvent {
public:
    void Set() {
        {
            const std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }

    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

}  // namespace gs::platform
