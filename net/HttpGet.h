#pragma once
#include <cstddef>
#include <string>

namespace corvane {

struct THttpGetResult {
    bool Ok = false;     // an HTTP answer came back
    long Status = 0;
    std::string Body;    // at most the cap; the rest is not read
};

// One plain HTTP GET without redirects, proxies or request headers of our own.
// connectTimeoutMs bounds the connection; a transfer that stalls (no byte) for
// idleTimeoutMs fails, and the whole exchange never takes longer than totalTimeoutMs.
THttpGetResult HttpGet(const std::string& url, long connectTimeoutMs, long idleTimeoutMs, long totalTimeoutMs,
                       std::size_t maxBody);

}
