#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

// The six bytes of a MAC in written order: byte 0 is the first pair of hex digits.
using THWBytes = std::array<std::uint8_t, 6>;

// A hardware (MAC) address, the key of the device store. The all-zero address
// means "none"; the bit of value 2 in byte 0 marks a locally administered one.
// Default construction gives the all-zero address.
struct THWAddr {
    THWBytes Bytes{};

    bool IsEmpty() const;
    static bool IsEmpty(const THWAddr& mac) { return mac.IsEmpty(); }

    // Numeric order of the 48-bit value, byte 0 most significant.
    static bool Equals(const THWAddr& a, const THWAddr& b);
    static bool GreaterThan(const THWAddr& a, const THWAddr& b);
    static bool LessThan(const THWAddr& a, const THWAddr& b);
    bool Equals(const THWAddr& other) const { return Equals(*this, other); }
    bool GreaterThan(const THWAddr& other) const { return GreaterThan(*this, other); }
    bool LessThan(const THWAddr& other) const { return LessThan(*this, other); }

    // Index 0..5; anything else throws std::out_of_range.
    std::uint8_t GetByte(int index) const;
    void SetByte(int index, std::uint8_t value);

    // Byte-wise order is the numeric order, so the defaults agree with the above.
    bool operator==(const THWAddr&) const = default;
    std::strong_ordering operator<=>(const THWAddr&) const = default;
};

static_assert(sizeof(THWAddr) == 6 && std::is_trivially_copyable_v<THWAddr> &&
              std::has_unique_object_representations_v<THWAddr>);

// 00-00-00-00-00-00: no hardware address known.
inline constexpr THWAddr EmptyHWAddr{};
// FF-FF-FF-FF-FF-FF.
inline constexpr THWAddr BroadcastHWAddr{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Two upper-case hex digits per byte with Separator between bytes; '\0' means none.
std::string MACToStr(const THWAddr& mac, char separator);
// Twelve upper-case hex digits.
std::string MACToHex(const THWAddr& mac);
// Drops every '-', '.' and ':'; exactly twelve characters must remain, read as six
// hex pairs (a pair that is not hex gives 0). Anything else gives the zero MAC.
// Never throws.
THWAddr StrToMAC(std::string_view text);
bool TryStrToMAC(std::string_view text, THWAddr& mac);
bool IsValidMAC(std::string_view text);
// The 48-bit value, byte 0 most significant (00-00-00-00-01-00 is 256).
std::uint64_t MACToInt64(const THWAddr& mac);
// 1 when a is greater, -1 when less, 0 when equal.
int CompareHWAddr(const THWAddr& a, const THWAddr& b);

}
