/*
 * Wraps one reusable libcurl easy handle for HTTPS GET and POST, throwing EHttpsError whenever no
 * answer arrives. Get and Post both go through Perform, which resets the handle's options,
 * installs OnProgress with a TSilence to end stalled transfers and OnData with a TSink to cap the
 * body, then runs the transfer. A failing option, a stall, an oversized body or a libcurl error
 * becomes an exception; a status of any value is returned.
 */
#include "net/HttpsClient.h"

#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace corvane {
namespace {

// libcurl's global setup must succeed before any easy handle is made, so the constructor calls
// this first.
void InitCurl()
{
    const CURLcode result = CurlGlobalInit();
    if (result != CURLE_OK)
        throw EHttpsError(curl_easy_strerror(result));
}

// Gives up once no byte has moved either way for the silence time-out.
struct TSilence {
    // The clock starts when Perform creates this, so connecting counts toward the silence.
    std::chrono::steady_clock::time_point LastMove = std::chrono::steady_clock::now();
    curl_off_t Down = 0;
    curl_off_t Up = 0;
};

int OnProgress(void* arg, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* silence = static_cast<TSilence*>(arg);
    const auto now = std::chrono::steady_clock::now();
    if (down != silence->Down || up != silence->Up) {
        silence->Down = down;
        silence->Up = up;
        silence->LastMove = now;
        return 0;
    }
    // A non-zero return makes libcurl abort the transfer, which Perform then reports as an error.
    return now - silence->LastMove >= std::chrono::seconds(THttpsClient::SilenceTimeoutSeconds) ? 1 : 0;
}

struct TSink {
    std::string* Body;
    bool TooLarge = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* arg)
{
    auto* sink = static_cast<TSink*>(arg);
    const std::size_t n = size * count;
    // Refuses the whole chunk rather than storing part of it; returning 0 ends the transfer and
    // the flag lets Perform name the cause.
    if (sink->Body->size() + n > THttpsClient::MaxBody) {
        sink->TooLarge = true;
        return 0;
    }
    sink->Body->append(data, n);
    return n;
}

template <typename T>
void SetOption(CURL* curl, CURLoption option, T value)
{
    const CURLcode rc = curl_easy_setopt(curl, option, value);
    if (rc != CURLE_OK)
        throw EHttpsError(curl_easy_strerror(rc));
}

using THeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

THttpsClient::THttpsClient(std::string caFile) : CaFile_(std::move(caFile))
{
    InitCurl();
    Handle_ = curl_easy_init();
    if (!Handle_)
        throw EHttpsError("Cannot create the HTTPS client");
}

THttpsClient::~THttpsClient()
{
    curl_easy_cleanup(static_cast<CURL*>(Handle_));
}

THttpsResponse THttpsClient::Get(const std::string& url)
{
    return Perform(url, nullptr, nullptr);
}

THttpsResponse THttpsClient::Post(const std::string& url, const std::string& contentType, const std::string& body)
{
    return Perform(url, &contentType, &body);
}

std::string THttpsClient::Escape(std::string_view text)
{
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(static_cast<CURL*>(Handle_), text.data(), static_cast<int>(text.size())), &curl_free);
    if (!escaped)
        throw EHttpsError("Cannot encode a query value");
    return escaped.get();
}

THttpsResponse THttpsClient::Perform(const std::string& url, const std::string* contentType, const std::string* body)
{
    auto* curl = static_cast<CURL*>(Handle_);
    // Options start afresh; the live connection stays for the next request.
    curl_easy_reset(curl);
    char error[CURL_ERROR_SIZE] = {};
    THttpsResponse response;
    TSink sink{&response.Body};
    THeaderList headers(nullptr, &curl_slist_free_all);

    SetOption(curl, CURLOPT_ERRORBUFFER, error);
    SetOption(curl, CURLOPT_NOSIGNAL, 1L);
    SetOption(curl, CURLOPT_URL, url.c_str());
    SetOption(curl, CURLOPT_PROTOCOLS_STR, "https");
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (!CaFile_.empty())
        SetOption(curl, CURLOPT_CAINFO, CaFile_.c_str());
    // Connecting gets the same limit in whole seconds.
    SetOption(curl, CURLOPT_CONNECTTIMEOUT, SilenceTimeoutSeconds);
    TSilence silence;
    SetOption(curl, CURLOPT_NOPROGRESS, 0L);
    SetOption(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    SetOption(curl, CURLOPT_XFERINFODATA, &silence);
    SetOption(curl, CURLOPT_WRITEFUNCTION, &OnData);
    SetOption(curl, CURLOPT_WRITEDATA, &sink);
    if (body) {
        // The list is only built for a POST; Get passes null for both pointers, so contentType is
        // never read then.
        headers.reset(curl_slist_append(nullptr, ("Content-Type: " + *contentType).c_str()));
        if (!headers)
            throw EHttpsError("Cannot build the request headers");
        SetOption(curl, CURLOPT_HTTPHEADER, headers.get());
        SetOption(curl, CURLOPT_POST, 1L);
        // Giving the size lets the body contain zero bytes; libcurl reads it from body without
        // copying, and body outlives the perform call.
        SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        SetOption(curl, CURLOPT_POSTFIELDS, body->c_str());
    }

    const CURLcode rc = curl_easy_perform(curl);
    // The error buffer and header list live on this stack frame only.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // Checked before rc, since a refused chunk also shows up as a write error and this message
    // says why.
    if (sink.TooLarge)
        throw EHttpsError("The answer is too large");
    if (rc != CURLE_OK)
        throw EHttpsError(error[0] ? error : curl_easy_strerror(rc));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
    return response;
}

}
