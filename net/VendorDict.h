#pragma once
#include "net/HWAddr.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

// MAC prefix (the first three bytes, byte 0 most significant) -> vendor name,
// from the built-in IEEE registry extract. Read-only once loaded.
class TVendorDict {
public:
    // The built-in table (resource "OUI"). Throws when it is missing or malformed.
    TVendorDict();
    // A table in the same format: lines "XX-XX-XX<TAB>name". Throws
    // EConvertError at the first line without that form.
    explicit TVendorDict(std::string_view data);

    // The vendor of the MAC's first three bytes, or the empty text.
    const std::string& GetVendor(const THWAddr& mac) const;
    std::size_t Count() const { return Vendors_.size(); }

private:
    void Load(std::string_view data);

    std::unordered_map<std::uint32_t, std::string> Vendors_;
};

// The process-wide vendor table, loaded at the first call.
TVendorDict& Vendors();

}
