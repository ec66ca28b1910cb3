/*
 * Implements the MAC address value: byte access with range checks, upper-case hex output and
 * lenient text parsing. Comparisons all go through MACToInt64, which packs the six bytes into one
 * number with byte 0 highest, so equality and order follow the numeric value. StrToMAC never
 * throws; TryStrToMAC and IsValidMAC treat the all-zero result as failure.
 */
#include "net/HWAddr.h"

#include <stdexcept>

namespace corvane {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is no hex digit; StrToMAC checks it for each pair.
    return -1;
}

std::size_t CheckedIndex(int index)
{
    if (index < 0 || index > 5)
        throw std::out_of_range("MAC byte index " + std::to_string(index));
    return static_cast<std::size_t>(index);
}

} // namespace

bool THWAddr::IsEmpty() const
{
    return MACToInt64(*this) == 0;
}

bool THWAddr::Equals(const THWAddr& a, const THWAddr& b)
{
    return MACToInt64(a) == MACToInt64(b);
}

bool THWAddr::GreaterThan(const THWAddr& a, const THWAddr& b)
{
    return MACToInt64(a) > MACToInt64(b);
}

bool THWAddr::LessThan(const THWAddr& a, const THWAddr& b)
{
    return MACToInt64(a) < MACToInt64(b);
}

std::uint8_t THWAddr::GetByte(int index) const
{
    return Bytes[CheckedIndex(index)];
}

void THWAddr::SetByte(int index, std::uint8_t value)
{
    Bytes[CheckedIndex(index)] = value;
}

std::string MACToStr(const THWAddr& mac, char separator)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Twelve digits plus five separators is the longest result.
    text.reserve(17);
    for (std::size_t i = 0; i < mac.Bytes.size(); ++i) {
        if (i > 0 && separator != '\0')
            text += separator;
        text += digits[mac.Bytes[i] >> 4];
        text += digits[mac.Bytes[i] & 0xF];
    }
    return text;
}

std::string MACToHex(const THWAddr& mac)
{
    return MACToStr(mac, '\0');
}

THWAddr StrToMAC(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (c != '-' && c != '.' && c != ':')
            digits += c;
    }
    THWAddr mac;
    // Example: "00-1A-2B-3C-4D-5E" and "001A.2B3C.4D5E" both leave twelve digits; eleven or
    // thirteen give the zero MAC.
    if (digits.size() != 12)
        return mac;
    for (std::size_t i = 0; i < mac.Bytes.size(); ++i) {
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        // A pair that is not hex reads as 0 without spoiling the other bytes.
        mac.Bytes[i] = high < 0 || low < 0 ? 0 : static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

bool TryStrToMAC(std::string_view text, THWAddr& mac)
{
    mac = StrToMAC(text);
    // False also for a text that spells 00-00-00-00-00-00, since the zero MAC is how failure is
    // reported.
    return !mac.IsEmpty();
}

bool IsValidMAC(std::string_view text)
{
    return !StrToMAC(text).IsEmpty();
}

std::uint64_t MACToInt64(const THWAddr& mac)
{
    std::uint64_t value = 0;
    // Each step shifts the earlier bytes up by eight bits, so byte 0 ends up in bits 40 to 47.
    for (std::uint8_t b : mac.Bytes)
        value = value << 8 | b;
    return value;
}

int CompareHWAddr(const THWAddr& a, const THWAddr& b)
{
    if (THWAddr::GreaterThan(a, b))
        return 1;
    if (THWAddr::LessThan(a, b))
        return -1;
    return 0;
}

}
