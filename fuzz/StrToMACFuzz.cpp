#include "net/HWAddr.h"

#include <cstdlib>

using namespace corvane;

// Any text gives a MAC (zero when it does not parse) without throwing, and every
// written form of that MAC reads back to it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const THWAddr mac = StrToMAC(text);
    for (char separator : {'-', ':', '.', '\0'}) {
        if (StrToMAC(MACToStr(mac, separator)) != mac)
            std::abort();
    }
    THWAddr out;
    if (TryStrToMAC(text, out) != !mac.IsEmpty() || out != mac || IsValidMAC(text) != !mac.IsEmpty())
        std::abort();
    return 0;
}
