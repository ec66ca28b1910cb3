#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane {

// Fills the placeholders %s, %d and %u of a (translated) pattern with the
// given texts in order; "%%" is a percent sign. Patterns come from data, so
// nothing is trusted: a placeholder without an argument and any other "%"
// stay as written.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// The text without leading and trailing characters of code 32 or below
// (blanks and control characters).
std::string_view TrimControls(std::string_view text);

// Calls fn(line) for each line of a text; a line ends at LF, CR or CR LF, and
// a final line end adds no empty line.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            fn(text.substr(pos));
            return;
        }
        fn(text.substr(pos, end - pos));
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

}
