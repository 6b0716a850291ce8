#pragma once

// What every HTTP routine of the Windows build shares on WinINet: handle ownership, a transfer that a
// stopped worker (or a deadline) leaves at once, and reading a body under a cap.
//
// Each routine keeps its own options; this core decides nothing about the request itself.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <windows.h>
#include <wininet.h>

namespace kuvona {

// The browser identification the program has always sent (Internet Explorer 6 on Windows 2000).
inline constexpr const char* kLegacyUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// How often a waiting worker looks at its stop flag.
inline constexpr int kWinInetStopPollMs = 5;

struct InternetHandleCloser
{
    void operator()(void* handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// One client instance per user agent for the life of the program, on the system's proxy settings;
// null when WinINet could not make one. Safe to call from several threads at once.
HINTERNET sharedSession(const char* userAgent);

// The handles of one transfer, shared between the worker that asked for it and the thread that runs
// it, so that either may be the last to let go. The request is opened before the transfer starts and
// its value never changes; whoever closes it first says so in `requestClosed`.
struct WinInetTransfer
{
    WinInetTransfer() = default;
    WinInetTransfer(const WinInetTransfer&) = delete;
    WinInetTransfer& operator=(const WinInetTransfer&) = delete;
    ~WinInetTransfer() { closeRequest(); }

    void closeRequest()
    {
        if (request && !requestClosed.exchange(true))
            InternetCloseHandle(request);
    }

    InternetHandle internet; // only where the routine opens its own
    InternetHandle connection;
    HINTERNET request = nullptr;
    std::atomic<bool> requestClosed{false};
    // The body so far. Once the waiting worker has given up (`abandoned`), nothing is added to it.
    std::mutex bodyMutex;
    std::string body;
    bool abandoned = false;
    bool complete = false; // set by the transfer when it ran to its end
};

// Runs `transfer` on a thread of its own while the calling thread waits. When the calling thread's
// worker is stopped (platform/cancel.h), or `deadlineMs` (0: none) passes first, the request handle
// is closed, which ends a blocked WinINet call on Windows, and the wait ends at once: false. The
// transfer then finishes on its own thread (under Wine, a blocked call runs to its own time-out) and
// its handles are released there, adding nothing more to the body. True when the transfer ran to its
// end.
bool runUnlessStopped(const std::shared_ptr<WinInetTransfer>& state,
                      std::function<void(WinInetTransfer&)> transfer, unsigned deadlineMs = 0);

// Reads the body of the sent request in chunks of `chunk` bytes into `t.body` until a read gives
// nothing or fails, or the worker has given up. Returns false when the body went beyond `maxBody`
// bytes; `t.body` then holds its first `maxBody` bytes. `beforeEachRead`, when given, runs before
// every read.
bool readBody(HINTERNET request, WinInetTransfer& t, std::size_t maxBody, std::size_t chunk,
              void (*beforeEachRead)() = nullptr);

// The three time-outs of a request handle, in milliseconds, set in this order.
void setRequestTimeouts(HINTERNET request, DWORD connectMs, DWORD receiveMs, DWORD sendMs);

} // namespace kuvona
