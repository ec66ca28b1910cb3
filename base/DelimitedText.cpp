/*
 * Splits and joins single-line delimited lists, where a leading double quote shields delimiters
 * and a doubled quote stands for one; joining quotes the items that splitting would otherwise cut
 * apart.
 */
#include "base/DelimitedText.h"

namespace corvane {

std::vector<std::string> SplitDelimited(std::string_view text, char delimiter)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    std::size_t pos = 0;
    for (;;) {
        std::string item;
        // Only a quote at the very start opens quoting. Text after the closing quote, up to the
        // delimiter, is appended as it is: "\"a,b\"c,d" gives "a,bc" and "d".
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        }
        while (pos < text.size() && text[pos] != delimiter)
            item += text[pos++];
        items.push_back(std::move(item));
        if (pos >= text.size())
            return items;
        ++pos; // the delimiter; a trailing one adds an empty last item
    }
}

std::string JoinDelimited(const std::vector<std::string>& items, char delimiter, bool quoteBlanks)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += delimiter;
        const std::string& item = items[i];
        bool quote = false;
        for (char c : item)
            if (c == delimiter || c == '"' || (quoteBlanks && static_cast<unsigned char>(c) <= ' '))
                quote = true;
        if (!quote) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            // Each inner quote is written twice: a"b becomes "a""b".
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

}
