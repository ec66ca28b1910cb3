#include "net/IPAddr.h"

#include <cstdlib>

using namespace corvane;

// Any text either parses or gives 0, never throws, and whatever it gives is
// written in a form that reads back to the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint32_t value = StrToIPv4(text);
    if (StrToIPv4(IPv4ToStr(value)) != value)
        std::abort();
    if (text.find('.') != std::string_view::npos && text.find(':') == std::string_view::npos) {
        const TIPAddr a = StrToIPAddr(text);
        if (a.AddrType != atIPv4 || a.IPv4 != value)
            std::abort();
    }
    return 0;
}
