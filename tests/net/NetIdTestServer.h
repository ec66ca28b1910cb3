#pragma once
#include "net/NetId.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::test {

// Both identification endpoints on 127.0.0.1 (tests/net/netid_server.py),
// with a CA of their own. Listeners: "main" (certificate from that CA),
// "badcert" (self-signed) and "blackhole" (never answers). The recognition
// endpoint is served at RecognitionPath only. Answers are set per endpoint
// ("demo", "classify") and MAC (12 hex digits, or "default"); every request
// is recorded before it is answered.
class TNetIdTestServer {
public:
    static constexpr const char* RecognitionPath = "/recognize";

    // The one server of the test program, started on first use.
    static TNetIdTestServer& Shared();

    TNetIdTestServer();
    ~TNetIdTestServer();
    TNetIdTestServer(const TNetIdTestServer&) = delete;
    TNetIdTestServer& operator=(const TNetIdTestServer&) = delete;

    // "https://127.0.0.1:<port>" of a listener.
    std::string Url(const std::string& listener) const;
    std::string CaFile() const { return Dir_ / "ca.pem"; }
    // Url(Listener) + RecognitionPath.
    std::string RecognitionUrl(const std::string& listener) const { return Url(listener) + RecognitionPath; }
    // Both endpoints on Listener, verified against the test CA.
    TNetIdConfig Config(const std::string& listener = "main") const;

    // Delay: seconds the server waits before answering.
    void SetAnswer(const std::string& endpoint, const std::string& mac, int status, const std::string& body,
                   double delay = 0);
    // Recorded requests about MAC, oldest first: listener, method, path, query,
    // params, content_type, body.
    std::vector<nlohmann::json> Requests(const std::string& mac) const;

private:
    TTempDir Dir_;
    pid_t Pid_ = -1;
    nlohmann::json Ports_;
    nlohmann::json Answers_ = nlohmann::json::object();
    std::mutex AnswersLock_;
};

}
