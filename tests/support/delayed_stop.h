#pragma once

// Raises the calling thread's stop flag (platform/cancel.h) from another thread after a delay, as the
// stop button does to a running worker. Needs nothing but the standard library, so the Windows
// build's tests share it.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/cancel.h"

namespace kuvona::test {

class DelayedStop
{
public:
    explicit DelayedStop(int milliseconds)
    {
        setThreadCancelFlag(&m_flag);
        m_thread = std::thread([this, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            m_flag.store(true, std::memory_order_release);
        });
    }
    ~DelayedStop()
    {
        m_thread.join();
        setThreadCancelFlag(nullptr);
    }
    DelayedStop(const DelayedStop&) = delete;
    DelayedStop& operator=(const DelayedStop&) = delete;

private:
    std::atomic<bool> m_flag{false};
    std::thread m_thread;
};

} // namespace kuvona::test
