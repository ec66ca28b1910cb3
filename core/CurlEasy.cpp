#include "core/CurlEasy.h"

#include <mutex>

namespace corvane {

TCurlEasy::TCurlEasy()
{
    static std::once_flag once;
    static CURLcode initResult = CURLE_OK;
    std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(initResult));
    Handle_ = curl_easy_init();
    if (!Handle_)
        throw std::runtime_error("Cannot create the network client");
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer_);
    Set(CURLOPT_NOSIGNAL, 1L);
}

TCurlEasy::~TCurlEasy()
{
    curl_easy_cleanup(Handle_);
}

CURLcode TCurlEasy::Perform()
{
    ErrorBuffer_[0] = '\0';
    return curl_easy_perform(Handle_);
}

std::string TCurlEasy::ErrorText(CURLcode code) const
{
    return ErrorBuffer_[0] ? std::string(ErrorBuffer_) : std::string(curl_easy_strerror(code));
}

}
