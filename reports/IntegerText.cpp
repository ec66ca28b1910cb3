/*
 * Parses whole decimal numbers from cell text into 64-bit values. A shared parser skips leading
 * blanks, splits off the sign and collects the magnitude with an overflow check. The unsigned form
 * rejects a minus; the signed form checks the magnitude against the int64 range.
 */
#include "reports/IntegerText.h"

#include <limits>

namespace corvane {

namespace {

struct TParsedInteger {
    bool Negative;
    std::uint64_t Magnitude;
};

std::optional<TParsedInteger> ParseInteger(std::string_view text, bool allowMinus)
{
    if (text.size() >= 256)
        return std::nullopt;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-'))) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text, only blanks, or a lone sign has no digits.
    if (i == text.size())
        return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects before multiplying when value*10+digit would exceed 2^64-1: at value
        // 1844674407370955161, digit 5 still fits (exactly the maximum) and digit 6 fails.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return TParsedInteger{negative, value};
}

}

std::optional<std::uint64_t> TextToUInt64(std::string_view text)
{
    const auto parsed = ParseInteger(text, false);
    if (!parsed)
        return std::nullopt;
    return parsed->Magnitude;
}

std::optional<std::int64_t> TextToInt64(std::string_view text)
{
    const auto parsed = ParseInteger(text, true);
    if (!parsed)
        return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!parsed->Negative) {
        if (parsed->Magnitude > maxPositive)
            return std::nullopt;
        return static_cast<std::int64_t>(parsed->Magnitude);
    }
    // A negative magnitude may be one more than INT64_MAX, which is the magnitude of INT64_MIN;
    // "-0" gives 0.
    if (parsed->Magnitude > maxPositive + 1)
        return std::nullopt;
    // -(2^63) has no positive counterpart; negate in unsigned arithmetic.
    return static_cast<std::int64_t>(~parsed->Magnitude + 1);
}

}
