/*
 * Fetches a page over plain HTTP with libcurl, keeping at most a cap of the body; HttpGet hands
 * OnData a TSink holding the cap and the result's body string. Cutting the body short aborts the
 * transfer, and that abort still counts as a reply.
 */
#include "net/HttpGet.h"

#include "net/CurlGlobal.h"

#include <curl/curl.h>
#include <memory>

namespace corvane {
namespace {

struct TSink {
    std::string* Body;
    std::size_t Max;
    bool Full = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* arg)
{
    auto* sink = static_cast<TSink*>(arg);
    const std::size_t n = size * count;
    // Body never grows past Max, so once it is full room is 0 and the next chunk ends the
    // transfer.
    const std::size_t room = sink->Max - sink->Body->size();
    if (n > room) {
        // Enough for the title: keep what fits and end the transfer.
        sink->Body->append(data, room);
        sink->Full = true;
        // Returning less than was handed in makes libcurl stop with CURLE_WRITE_ERROR, which
        // HttpGet accepts when Full is set.
        return 0;
    }
    sink->Body->append(data, n);
    return n;
}

} // namespace

THttpGetResult HttpGet(const std::string& url, long connectTimeoutMs, long idleTimeoutMs, long totalTimeoutMs,
                       std::size_t maxBody)
{
    THttpGetResult result;
    if (CurlGlobalInit() != CURLE_OK)
        return result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return result;
    TSink sink{&result.Body, maxBody};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // A device on the local link is asked directly, never through a proxy from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts this in whole seconds, so the milliseconds round up: 1500 ms gives 2 s below
    // 1 byte per second.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (idleTimeoutMs + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.Full))
        return result;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
    // A status of 0 means no response code was received.
    result.Ok = result.Status > 0;
    return result;
}

}
