#pragma once
#include "base/Unicode.h"

#include <string_view>

// True when a name is what ReadableText promises: valid UTF-8 without control characters.
inline bool IsReadable(std::string_view text)
{
    for (char32_t c : corvane::Utf8ToCodePoints(text))
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xDC80 && c <= 0xDCFF))
            return false;
    return true;
}
