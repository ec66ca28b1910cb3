// Any bytes as a device list file: either a clear error or records that the
// writer turns into a file that reads back to the same devices and comments
// (what the reader accepts is valid XML 1.0, so the writer need not alter it).
#include "core/DeviceListFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TDeviceListRecord> records;
    try {
        records = ParseDeviceListXML(text, nullptr);
    } catch (const EDeviceListFile&) {
        return 0;
    }
    const std::vector<TDeviceListRecord> again = ParseDeviceListXML(DeviceListToXML(records), nullptr);
    if (again.size() != records.size())
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (again[i].HWAddr != records[i].HWAddr || again[i].Known != records[i].Known ||
            again[i].Comment != records[i].Comment)
            std::abort();
    return 0;
}
