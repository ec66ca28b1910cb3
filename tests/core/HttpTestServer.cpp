/*
 * Runs a minimal HTTP/1.1 server on a kernel-chosen loopback port, using one background thread.
 * Serve waits on both the listening socket and a stop pipe. It handles one connection at a time:
 * Answer reads the request head, records the target under the mutex, asks the handler for a reply
 * and sends it with Connection: close. The destructor writes to the pipe to end the loop and joins
 * the thread before closing any descriptor.
 */
#include "tests/core/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {
namespace {

int ListenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind lets the kernel pick a free port, and getsockname then reads it
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Short-circuit order matters: a failed socket call skips bind, and every failure ends in the
    // same exception.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

THttpTestServer::THttpTestServer(std::function<TReply(const std::string&)> handler) : Handler_(std::move(handler))
{
    // The listener and pipe exist before the thread starts, so Serve never sees an unset
    // descriptor.
    Listener_ = ListenOnLoopback(Port_);
    if (pipe(StopPipe_) != 0)
        throw std::runtime_error("pipe failed");
    Thread_ = std::thread([this] { Serve(); });
}

THttpTestServer::~THttpTestServer()
{
    const char stop = 1;
    (void)!write(StopPipe_[1], &stop, 1);
    Thread_.join();
    close(Listener_);
    close(StopPipe_[0]);
    close(StopPipe_[1]);
}

int THttpTestServer::UnusedPort()
{
    int port = 0;
    // The port was free a moment ago and nothing listens on it now.
    close(ListenOnLoopback(port));
    return port;
}

std::string THttpTestServer::URL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(Port_) + path;
}

std::vector<std::string> THttpTestServer::Targets() const
{
    std::lock_guard lock(Mutex_);
    return Targets_;
}

void THttpTestServer::Serve()
{
    for (;;) {
        // Blocks with no timeout. A failed poll is simply retried.
        pollfd fds[2] = {{Listener_, POLLIN, 0}, {StopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // The stop signal is checked before accept, so it wins even when a connection is waiting.
        if (fds[1].revents)
            return;
        const int client = accept4(Listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            Answer(client);
            close(client);
        }
    }
}

void THttpTestServer::Answer(int client)
{
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers, or until 64 KiB. A request body is never
    // read.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{client, POLLIN, 0};
        // Five seconds of silence, or an end of stream, drops the client with no reply and no
        // recorded target.
        if (poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first = request.find(' ');
    const auto second = request.find(' ', first + 1);
    // The target is the text between the first two spaces; for "GET /a?b HTTP/1.1" it is "/a?b".
    const std::string target = request.substr(first + 1, second - first - 1);
    {
        std::lock_guard lock(Mutex_);
        // The target is recorded before the handler runs, so Targets() lists it even if the reply
        // is never sent.
        Targets_.push_back(target);
    }
    const TReply reply = Handler_(target);
    const std::string response = "HTTP/1.1 " + std::to_string(reply.Status) + " Test\r\nContent-Length: " +
                                 std::to_string(reply.Body.size()) + "\r\nConnection: close\r\n" +
                                 reply.ExtraHeaders + "\r\n" + reply.Body;
    std::size_t sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE. The loop resends after
        // partial writes.
        const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

}
