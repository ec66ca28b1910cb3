#include "core/TextCompare.h"

#include "base/Unicode.h"

#include <string>

namespace corvane {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::size_t DigitRunEnd(const std::u32string& s, std::size_t i)
{
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i;
}

// The first significant digit of the run [begin, end); the last zero of an all-zero run.
std::size_t SkipLeadingZeros(const std::u32string& s, std::size_t begin, std::size_t end)
{
    while (begin + 1 < end && s[begin] == U'0')
        ++begin;
    return begin;
}

} // namespace

int CompareTextLogical(std::string_view a, std::string_view b)
{
    const std::u32string x = Utf8ToCodePoints(a);
    const std::u32string y = Utf8ToCodePoints(b);
    int leadingZeros = 0; // decides only when the texts are otherwise equal
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            // Compare by value: the longer significant part is larger, else digit by digit.
            const std::size_t ei = DigitRunEnd(x, i), ej = DigitRunEnd(y, j);
            const std::size_t si = SkipLeadingZeros(x, i, ei), sj = SkipLeadingZeros(y, j, ej);
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            const int digits = x.compare(si, ei - si, y, sj, ej - sj);
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            if (leadingZeros == 0 && si - i != sj - j)
                leadingZeros = si - i > sj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // A digit against any other character: no folded letter lies within
        // '0'..'9', so a number as a whole sorts where its digits do.
        const char32_t cx = UnicodeFold(x[i]), cy = UnicodeFold(y[j]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size())
        return 1;
    if (j < y.size())
        return -1;
    return leadingZeros;
}

}
