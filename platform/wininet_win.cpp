#include "platform/wininet_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cancel.h"

namespace kuvona {
namespace {

struct Completion
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

} // namespace

HINTERNET sharedSession(const char* userAgent)
{
    static std::mutex mutex;
    static std::map<std::string, HINTERNET> sessions;
    std::lock_guard lock(mutex);
    HINTERNET& session = sessions[userAgent];
    if (!session)
        session = InternetOpenA(userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    return session;
}

bool runUnlessStopped(const std::shared_ptr<WinInetTransfer>& state,
                      std::function<void(WinInetTransfer&)> transfer, unsigned deadlineMs)
{
    if (cancellationRequested())
        return false;
    const std::atomic<bool>* flag = threadCancelFlag();
    if (!flag && deadlineMs == 0) {
        transfer(*state); // nothing could end it early: no thread needed
        return state->complete;
    }

    auto completion = std::make_shared<Completion>();
    // The thread owns its share of the state: it may outlive this call.
    std::thread thread([state, completion, transfer = std::move(transfer)] {
        transfer(*state);
        std::lock_guard lock(completion->mutex);
        completion->finished = true;
        completion->done.notify_all();
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    std::unique_lock lock(completion->mutex);
    for (;;) {
        if (completion->finished) {
            lock.unlock();
            thread.join();
            return state->complete;
        }
        const bool stopped = flag && flag->load(std::memory_order_acquire);
        const bool late = deadlineMs != 0 && std::chrono::steady_clock::now() >= deadline;
        if (stopped || late)
            break;
        completion->done.wait_for(lock, std::chrono::milliseconds(kWinInetStopPollMs));
    }
    lock.unlock();
    {
        std::lock_guard bodyLock(state->bodyMutex);
        state->abandoned = true;
    }
    // Closing a handle another thread is blocked on is how WinINet cancels; the transfer's own
    // calls on it then fail.
    state->closeRequest();
    thread.detach();
    return false;
}

bool readBody(HINTERNET request, WinInetTransfer& t, std::size_t maxBody, std::size_t chunk,
              void (*beforeEachRead)())
{
    std::vector<char> buffer(chunk);
    for (;;) {
        if (beforeEachRead)
            beforeEachRead();
        // A read waits until its whole count has come; asking only for what has arrived hands over
        // each piece as the server sends it, so a stop keeps everything received before it.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0) || available == 0)
            return true;
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(available, buffer.size()));
        if (!InternetReadFile(request, buffer.data(), wanted, &read) || read == 0)
            return true;
        std::lock_guard lock(t.bodyMutex);
        if (t.abandoned)
            return true;
        const std::size_t room = maxBody - t.body.size();
        if (read > room) {
            t.body.append(buffer.data(), room);
            return false;
        }
        t.body.append(buffer.data(), read);
    }
}

void setRequestTimeouts(HINTERNET request, DWORD connectMs, DWORD receiveMs, DWORD sendMs)
{
    InternetSetOptionA(request, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
    InternetSetOptionA(request, INTERNET_OPTION_SEND_TIMEOUT, &sendMs, sizeof sendMs);
}

} // namespace kuvona
