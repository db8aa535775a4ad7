#pragma once
// Lets whoever started work on a thread of its own stop that work's network waits: a task that is
// aborted while its source is being opened on the task's thread, say. The thread holds a Scope
// with the token for as long as the work runs; a connection opened on that thread keeps the
// token (Current) and ends its waits as soon as the token is set. Setting it and reading it are
// safe from any thread.

#include <atomic>
#include <memory>
#include <utility>

namespace vidlume {

class CNetworkCancel {
public:
    using Token = std::shared_ptr<std::atomic<bool>>;

    static Token MakeToken() { return std::make_shared<std::atomic<bool>>(false); }
    // The token of the work running on the calling thread, or null.
    static Token Current() { return s_current; }

    class Scope {
    public:
        explicit Scope(Token token) : m_previous(std::exchange(s_current, std::move(token))) { }
        ~Scope() { s_current = std::move(m_previous); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Token m_previous;
    };

private:
    static inline thread_local Token s_current;
};

} // namespace vidlume
