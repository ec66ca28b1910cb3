// Custom range text: any text either reads or raises EConvertError, and what
// was read is written back as text that reads as the same ranges.
#include "base/ConvertError.h"
#include "net/CustomRange.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    corvane::TCustomRange ranges;
    try {
        ranges.FromText(text);
    } catch (const corvane::EConvertError&) {
        return 0;
    }
    (void)ranges.AddressCount();
    corvane::TCustomRange again;
    again.FromText(ranges.ToText()); // must not throw
    if (again != ranges)
        __builtin_trap();
    return 0;
}
