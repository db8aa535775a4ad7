/*
 * Serves one body over loopback HTTP for the tests. The constructor binds a kernel-chosen port and
 * starts AcceptLoop, which gives each accepted socket its own Serve thread. Serve reads the
 * request head, counts it under m_lock, and then stalls, answers 404 or 416, or streams a 200 or
 * 206 reply whose bytes come from ByteAt. Every blocking wait goes through WaitFor, which also
 * polls the read end of m_wake. Nothing ever reads that pipe, so the single byte the destructor
 * writes wakes every current and later waiter at once, before the threads are joined.
 */
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vidlume::test {

CTestHttpServer::CTestHttpServer(Options options) : m_options(std::move(options))
{
    // If the pipe fails, no socket is opened and no thread starts, so Port stays 0.
    if (::pipe(m_wake) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back afterwards.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread(&CTestHttpServer::AcceptLoop, this);
}

CTestHttpServer::~CTestHttpServer()
{
    // The byte stays unread in the pipe, so from now on every WaitFor returns false.
    if (m_wake[1] >= 0) {
        const char stop = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &stop, 1);
    }
    // Joining the acceptor first means no thread or socket is appended while the loops below walk
    // the vectors.
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard lock(m_lock);
        // Shutting both directions makes any Serve thread still waiting on its socket see it ready
        // and finish.
        for (int s : m_sockets)
            ::shutdown(s, SHUT_RDWR);
    }
    for (std::thread& t : m_connections)
        t.join();
    // Descriptors are closed only after every Serve thread has been joined, so none of them uses a
    // number the system has reused.
    for (int s : m_sockets)
        ::close(s);
    for (int fd : { m_listen, m_wake[0], m_wake[1] })
        if (fd >= 0)
            ::close(fd);
}

std::string CTestHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int CTestHttpServer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

bool CTestHttpServer::WaitForStalledRequest()
{
    std::unique_lock lock(m_lock);
    // The predicate is checked under the lock before waiting, so a request that stalled earlier
    // returns true at once.
    const bool stalled = m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_stalled > 0; });
    EXPECT_TRUE(stalled) << "no request came to stall";
    return stalled;
}

bool CTestHttpServer::WaitFor(int socket, short events)
{
    // The timeout is infinite: readiness of the socket or the wake pipe is the only way out.
    pollfd fds[2] = { { socket, events, 0 }, { m_wake[0], POLLIN, 0 } };
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The wake pipe wins even when the socket is also ready.
        if (fds[1].revents)
            return false;
        // revents is also nonzero for POLLERR or POLLHUP, so the caller's recv or send then
        // reports that error.
        return fds[0].revents != 0;
    }
}

void CTestHttpServer::AcceptLoop()
{
    int accepted = 0;
    while (WaitFor(m_listen, POLLIN)) {
        const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is not fatal; the loop waits again.
        if (s < 0)
            continue;
        // The count includes refused connections, so the 65th and every later connection is closed
        // unread and never reaches m_sockets.
        if (++accepted > kMaxConnections) {
            ::close(s);
            continue;
        }
        std::lock_guard lock(m_lock);
        m_sockets.push_back(s);
        m_connections.emplace_back(&CTestHttpServer::Serve, this, s);
    }
}

int64_t CTestHttpServer::BodySize() const
{
    // A positive syntheticSize takes precedence; zero or a negative value falls back to body.
    return m_options.syntheticSize > 0 ? m_options.syntheticSize : int64_t(m_options.body.size());
}

uint8_t CTestHttpServer::ByteAt(int64_t i) const
{
    // The byte depends only on its position, so any range can be produced without storage; for
    // example, byte 37 is uint8_t(259) = 3.
    return m_options.syntheticSize > 0 ? uint8_t(i * 7) : m_options.body[size_t(i)];
}

bool CTestHttpServer::SendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        if (!WaitFor(socket, POLLOUT))
            return false;
        // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE; MSG_DONTWAIT is used because
        // readiness comes from WaitFor.
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false; // the client went away, as it does when it seeks elsewhere
        }
        // A partial send advances the data pointer and loops for the rest.
        data += n;
        size -= size_t(n);
    }
    return true;
}

void CTestHttpServer::Serve(int socket)
{
    // The end of what we send; the socket itself is closed by the destructor.
    struct EndOfReply {
        int s;
        // Runs on every return, including the stall, 404 and failed-send paths, telling the client
        // no more bytes follow.
        ~EndOfReply() { ::shutdown(s, SHUT_WR); }
    } endOfReply { socket };
    std::string request;
    char chunk[1024];
    // The head is read until the blank line; a head still unterminated after 16384 bytes is
    // handled as it stands.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        if (!WaitFor(socket, POLLIN))
            return;
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
        // A client that closes before finishing its head gets no reply and is not counted.
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        request.append(chunk, size_t(n));
    }
    int number;
    {
        std::lock_guard lock(m_lock);
        // number is the request's 1-based arrival order across all connections.
        number = ++m_requests;
    }
    // With stallAfterFirstRequest, the first request is answered normally and every later one is
    // held.
    if ((m_options.stallAfterFirstRequest && number > 1) || m_options.neverAnswer) {
        {
            std::lock_guard lock(m_lock);
            ++m_stalled;
        }
        m_changed.notify_all();
        // The stalled thread returns only once the destructor writes to the wake pipe.
        WaitFor(m_wake[0], POLLIN); // until the server stops
        return;
    }

    const std::string firstLine = request.substr(0, request.find("\r\n"));
    std::string header;
    const bool served = std::any_of(m_options.paths.cbegin(), m_options.paths.cend(),
        [&](const std::string& path) { return firstLine.rfind("GET " + path + " ", 0) == 0; });
    if (!served) {
        header = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(socket, header.data(), header.size());
        return;
    }
    const int64_t size = BodySize();
    int64_t first = 0, last = size - 1;
    bool partial = false;
    std::string lower = request;
    // The lowercased copy makes the header name case-insensitive; its offsets equal the
    // original's, so the value is read from request.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Without ranges, any Range header is ignored and the whole body goes out with 200.
    if (const size_t at = lower.find("\r\nrange: bytes="); m_options.ranges && at != std::string::npos) {
        const char* value = request.c_str() + at + std::strlen("\r\nrange: bytes=");
        char* end = nullptr;
        // For "bytes=100-199", first is 100 and last is min(199, size-1); for "bytes=100-", no
        // digit follows '-' and last stays size-1.
        first = std::strtoll(value, &end, 10);
        if (end && *end == '-' && std::isdigit(static_cast<unsigned char>(end[1])))
            last = std::min<int64_t>(std::strtoll(end + 1, nullptr, 10), size - 1);
        partial = true;
    }
    // A start at or past the end gets 416, carrying the total size.
    if (partial && first >= size) {
        header = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size)
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(socket, header.data(), header.size());
        return;
    }
    if (partial)
        header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
            + std::to_string(size) + "\r\n";
    else
        header = "HTTP/1.1 200 OK\r\n";
    if (m_options.ranges)
        header += "Accept-Ranges: bytes\r\n";
    // For bytes=100-199 on a large body, Content-Length is 199-100+1 = 100.
    header += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(socket, header.data(), header.size()))
        return;
    std::vector<char> block(65536);
    for (int64_t at = first; at <= last;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), last - at + 1));
        for (size_t i = 0; i < n; ++i)
            block[i] = char(ByteAt(at + int64_t(i)));
        // A failed send, such as a client that went elsewhere, ends the reply quietly.
        if (!SendAll(socket, block.data(), n))
            return;
        at += int64_t(n);
    }
}

} // namespace vidlume::test
