#include "net/linux/Nl80211.h"

#include <cstdint>
#include <cstdlib>
#include <span>

// Information elements come from access points over the air; the SSID found must
// lie inside them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string ssid = corvane::nl80211::SsidFromElements(std::span<const std::uint8_t>(data, size));
    if (ssid.size() > 255 || (!ssid.empty() && ssid.size() + 2 > size))
        std::abort();
    return 0;
}
