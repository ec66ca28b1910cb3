#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers of the report writers. Texts of the program are UTF-8; text that
// came from the network may not be, so every decoder here survives any bytes.
namespace corvane::utf8 {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at Pos and moves Pos past it. A byte that does not
// start a well-formed sequence (overlong forms and surrogates included) is
// consumed alone and reported as invalid.
struct TDecoded {
    char32_t CodePoint;
    bool Valid;
};
TDecoded Next(std::string_view text, std::size_t& pos);

void Append(std::string& out, char32_t codePoint);

// Characters as a reader counts them: code points; an invalid byte counts as one.
std::size_t Length(std::string_view text);

// Unicode lower case of every code point (simple case mapping); invalid bytes
// are kept as they are.
std::string ToLower(std::string_view text);

// Letter or digit classes of the Unicode character tables.
bool IsLetter(char32_t codePoint);
bool IsLetterOrDigit(char32_t codePoint);

// Appends Text with every invalid byte replaced by U+FFFD.
void AppendValid(std::string& out, std::string_view text);

}
