#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A tiny HTTP/1.1 server on 127.0.0.1: answers every request through a
// handler and keeps the request targets it saw.
class THttpTestServer {
public:
    struct TReply {
        int Status = 200;
        std::string Body;
        std::string ExtraHeaders; // whole lines, each ended by CR LF
    };
    explicit THttpTestServer(std::function<TReply(const std::string& target)> handler);
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    std::string URL(const std::string& path) const;
    std::vector<std::string> Targets() const;

    // A loopback port on which nothing listens (bound, then closed).
    static int UnusedPort();

private:
    void Serve();
    void Answer(int client);

    std::function<TReply(const std::string&)> Handler_;
    int Listener_ = -1;
    int StopPipe_[2] = {-1, -1};
    int Port_ = 0;
    mutable std::mutex Mutex_;
    std::vector<std::string> Targets_;
    std::thread Thread_;
};

}
