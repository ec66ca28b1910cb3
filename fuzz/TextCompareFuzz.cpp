#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "core/TextCompare.h"

#include <cstdlib>

using namespace corvane;

namespace {
int Sign(int v) { return (v > 0) - (v < 0); }
}

// Two texts split at the first NUL: any bytes decode and encode back unchanged,
// the natural order is antisymmetric and reflexive, and a date text either reads
// as 0 or is written back the same way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view a = input.substr(0, split);
    const std::string_view b = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    if (CodePointsToUtf8(Utf8ToCodePoints(input)) != input)
        std::abort();
    if (CompareTextLogical(a, a) != 0 || Sign(CompareTextLogical(a, b)) != -Sign(CompareTextLogical(b, a)))
        std::abort();
    if ((CompareTextLogical(a, b) == 0) != (Utf8FoldCase(a) == Utf8FoldCase(b)))
        std::abort();
    if (Utf8CompareLocale(a, b, true) != -Utf8CompareLocale(b, a, true))
        std::abort();

    const TDateTime value = TextToDateTime(a);
    if (value != 0 && TextToDateTime(DateTimeToText(value, a.size() == 19)) != value)
        std::abort();
    return 0;
}
