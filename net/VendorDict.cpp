/*
 * Maps a three-byte MAC prefix to a vendor name by parsing text lines of the form
 * "XX-XX-XX<TAB>name", taken either from the built-in "OUI" resource or from given text. Lookups
 * build the same key from a MAC's first three bytes. Vendors() builds one table from the resource
 * at its first call and hands it out after that.
 */
#include "net/VendorDict.h"

#include "base/ConvertError.h"
#include "base/Resource.h"
#include "base/TextUtil.h"

#include <algorithm>
#include <memory>

namespace corvane {
namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "XX-XX-XX<TAB>": the key, or -1 when the line does not start that way.
long PrefixKey(std::string_view line)
{
    if (line.size() < 9 || line[2] != '-' || line[5] != '-' || line[8] != '\t')
        return -1;
    long key = 0;
    // The six hex digits skip the dashes and are folded with the most significant first, so
    // "0A-1B-2C" gives 0x0A1B2C, which is 662316.
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        const int digit = HexDigit(line[i]);
        if (digit < 0)
            return -1;
        key = key * 16 + digit;
    }
    return key;
}

} // namespace

TVendorDict::TVendorDict()
{
    const auto data = FindResource("OUI");
    if (!data)
        throw EConvertError("The built-in vendor table is missing");
    Load(*data);
}

TVendorDict::TVendorDict(std::string_view data)
{
    Load(data);
}

void TVendorDict::Load(std::string_view data)
{
    // One slot for each newline, plus one for a last line without a newline, so inserting while
    // loading does not rehash the map.
    Vendors_.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    ForEachLine(data, [this](std::string_view line) {
        const long key = PrefixKey(line);
        // One bad line stops the whole load; the message quotes at most 40 characters of it.
        if (key < 0)
            throw EConvertError("Invalid vendor table line: \"" + std::string(line.substr(0, 40)) + "\"");
        // A later line with the same prefix replaces an earlier one.
        Vendors_[static_cast<std::uint32_t>(key)] = std::string(TrimControls(line.substr(9)));
    });
}

const std::string& TVendorDict::GetVendor(const THWAddr& mac) const
{
    // A static empty string, so the reference returned on a miss stays valid.
    static const std::string none;
    // Byte 0 is the most significant, matching the order PrefixKey folds the text digits.
    const std::uint32_t key = static_cast<std::uint32_t>(mac.Bytes[0]) << 16 |
                              static_cast<std::uint32_t>(mac.Bytes[1]) << 8 | mac.Bytes[2];
    const auto it = Vendors_.find(key);
    return it == Vendors_.end() ? none : it->second;
}

TVendorDict& Vendors()
{
    // A function-local static is initialised once, even with concurrent first calls; if the
    // constructor throws, the next call tries again.
    static const std::unique_ptr<TVendorDict> instance = std::make_unique<TVendorDict>();
    return *instance;
}

}
