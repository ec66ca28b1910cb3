#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A transfer that did not give an answer: no connection, a certificate that
// does not verify, a time-out, an answer too large.
class EHttpsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct THttpsResponse {
    long Status = 0;
    std::string Body;
};

// One HTTPS connection kept alive between requests (one per endpoint, so that
// the endpoints' connections stay apart). The server certificate is verified
// against the system's CA store, or against CaFile when one is given. Only
// https URLs are followed, redirects never. Not for several threads at once.
class THttpsClient {
public:
    // A transfer gives up after this long without a byte moving either way,
    // connecting included.
    static constexpr long SilenceTimeoutSeconds = 5;
    // Answers are small JSON objects; anything larger is refused.
    static constexpr std::size_t MaxBody = 1024 * 1024;

    explicit THttpsClient(std::string caFile = {});
    ~THttpsClient();
    THttpsClient(const THttpsClient&) = delete;
    THttpsClient& operator=(const THttpsClient&) = delete;

    // Raise EHttpsError when no answer came; any status is an answer.
    THttpsResponse Get(const std::string& url);
    THttpsResponse Post(const std::string& url, const std::string& contentType, const std::string& body);

    // Percent-encodes everything but the unreserved characters, for a query value.
    std::string Escape(std::string_view text);

private:
    THttpsResponse Perform(const std::string& url, const std::string* contentType, const std::string* body);

    void* Handle_ = nullptr;
    std::string CaFile_;
};

}
