// Server text: parsing never crashes; an accepted host holds only name bytes
// and the port is the explicit one or the default.
#include "core/MailServerAddress.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto connType = static_cast<std::uint8_t>(data[0] % 4);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TMailServerAddress a;
    try {
        a = TMailServerAddress::Parse(text, connType);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (a.Host.empty())
        std::abort();
    for (const char c : a.Host)
        if (c == ':' || c == '/' || c == '@' || c == '?' || c == '#' || c == ' ' ||
            static_cast<unsigned char>(c) < 0x20)
            std::abort();
    if (a.Port == 0 && DefaultMailPort(connType) != 0)
        std::abort();
    return 0;
}
