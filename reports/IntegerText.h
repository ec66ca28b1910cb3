#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// Whether a cell text is a whole number, for the exports that keep numbers
// apart from texts. Accepted: optional leading blanks or tabs, an optional
// sign ("+"; "-" only for the signed form), then decimal digits up to the end.
// Leading zeros are allowed ("007" is 7). Anything else, an empty text, a value
// out of range or a text of 256 characters or more is not a number.
std::optional<std::uint64_t> TextToUInt64(std::string_view text);
std::optional<std::int64_t> TextToInt64(std::string_view text);

}
