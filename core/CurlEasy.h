#pragma once
#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace corvane {

// One libcurl transfer handle with its error buffer; the library itself is
// set up once per process on first use. Signals are off, as libcurl requires
// in a program with several threads.
class TCurlEasy {
public:
    TCurlEasy();
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy&) = delete;
    TCurlEasy& operator=(const TCurlEasy&) = delete;

    CURL* Handle() const { return Handle_; }

    // Sets an option; a refused option throws std::runtime_error.
    template <class T>
    void Set(CURLoption option, T value)
    {
        const CURLcode rc = curl_easy_setopt(Handle_, option, value);
        if (rc != CURLE_OK)
            throw std::runtime_error(curl_easy_strerror(rc));
    }

    CURLcode Perform();
    // The client's own text for a failed Perform: the error buffer, or the
    // description of the code when the buffer stayed empty.
    std::string ErrorText(CURLcode code) const;

private:
    CURL* Handle_ = nullptr;
    char ErrorBuffer_[CURL_ERROR_SIZE] = {};
};

}
