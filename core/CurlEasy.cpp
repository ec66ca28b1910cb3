/*
 * Wraps one libcurl easy handle. The constructor makes sure the library's global setup succeeded,
 * then attaches an error buffer so that ErrorText can prefer libcurl's detailed message over the
 * generic text for a code.
 */
#include "core/CurlEasy.h"

#include "net/CurlGlobal.h"

namespace corvane {

TCurlEasy::TCurlEasy()
{
    const CURLcode initResult = CurlGlobalInit();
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
    // Cleared before each transfer, so that text from an earlier failure is not reported again.
    ErrorBuffer_[0] = '\0';
    return curl_easy_perform(Handle_);
}

std::string TCurlEasy::ErrorText(CURLcode code) const
{
    return ErrorBuffer_[0] ? std::string(ErrorBuffer_) : std::string(curl_easy_strerror(code));
}

}
