/*
 * Implements text formatting and trimming: FormatText copies the pattern character by character
 * and splices in arguments in order, and TrimControls narrows the view without copying.
 */
#include "base/TextUtil.h"

namespace corvane {

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string text;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // kind is '\0' past the end, so a trailing lone '%' is copied as is; with args {"a"}, "%s
        // %d" gives "a %d".
        const char kind = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c == '%' && kind == '%') {
            text += '%';
            ++i;
        } else if (c == '%' && (kind == 's' || kind == 'd' || kind == 'u') && next != args.end()) {
            text += *next++;
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

std::string_view TrimControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

}
