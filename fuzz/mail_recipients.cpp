// Recipients text: parsing never crashes, and whatever it accepts (with the
// same text as subject) gives exactly the seven headers of a message.
#include "core/MailAddressList.h"
#include "core/MailMessage.h"

#include <cstdlib>
#include <string>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TMailAddressList list;
    try {
        list = TMailAddressList::Parse(text);
    } catch (const EMailAddressError&) {
        return 0;
    }
    TMailMessage message;
    message.FromAddress = "alerts@example.test";
    for (const TMailAddress& a : list.Items()) {
        if (!TMailAddressList::IsValidAddress(a.Address))
            std::abort();
        message.To.push_back(a);
    }
    message.Subject = text;
    const std::string out = message.ToText(0);
    const std::string headers = out.substr(0, out.find("\r\n\r\n") + 2);
    int count = 0;
    for (std::size_t pos = 0; pos < headers.size();) {
        const std::size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos || end - pos > 998)
            std::abort();
        if (headers[pos] != ' ')
            ++count;
        pos = end + 2;
    }
    if (count != 7)
        std::abort();
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i] == '\n' && (i == 0 || headers[i - 1] != '\r'))
            std::abort(); // a bare line feed
        else if (headers[i] == '\r' && (i + 1 == headers.size() || headers[i + 1] != '\n'))
            std::abort(); // a bare carriage return
    return 0;
}
