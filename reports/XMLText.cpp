/*
 * Fits UTF-8 text to XML: one routine builds element names from captions, and two scan or repair
 * character data, turning invalid bytes and XML-forbidden characters into U+FFFD. Each loop
 * decodes with utf8::Next, which always moves past at least one byte, so any input terminates.
 */
#include "reports/XMLText.h"

#include "reports/Utf8Text.h"

namespace corvane {

namespace {

// NameStartChar of XML 1.0 without ":" (a namespace separator to most readers).
bool InNameStartRanges(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

bool IsNameStart(char32_t c)
{
    // A start character must lie in the XML ranges and also be a Unicode letter, so digits, which
    // IsNameChar admits, cannot start a name.
    return c == '_' || (InNameStartRanges(c) && utf8::IsLetter(c));
}

bool IsNameChar(char32_t c)
{
    return c == '-' || c == '.' || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= '0' && c <= '9') ||
           c == '_' || (InNameStartRanges(c) && utf8::IsLetterOrDigit(c));
}

bool IsXMLChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}

std::string XMLElementName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const utf8::TDecoded d = utf8::Next(name, pos);
        // This is tested only before anything is emitted: "1st" gives "_1st", and a leading
        // invalid byte gives "_-".
        if (out.empty() && !(d.Valid && IsNameStart(d.CodePoint)))
            out += '_';
        if (d.Valid && IsNameChar(d.CodePoint))
            out.append(name.substr(start, pos - start));
        else
            out += '-';
    }
    // Each decoded step appends at least one character, so out is empty only when the name was
    // empty.
    return out.empty() ? "_" : out;
}

std::size_t FindNonXMLCharacter(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // Printable ASCII is accepted without decoding; tab, CR, LF, the other control bytes and
        // all multibyte sequences go through Next and IsXMLChar.
        if (byte >= 0x20 && byte < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const utf8::TDecoded d = utf8::Next(text, pos);
        if (!d.Valid || !IsXMLChar(d.CodePoint))
            return start;
    }
    return std::string_view::npos;
}

std::string_view XMLCharacterData(std::string_view text, std::string& buffer)
{
    // In the common clean case the input view is returned without copying, and the buffer is left
    // untouched.
    if (FindNonXMLCharacter(text) == std::string_view::npos)
        return text;
    buffer.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const utf8::TDecoded d = utf8::Next(text, pos);
        if (d.Valid && IsXMLChar(d.CodePoint))
            buffer.append(text.substr(start, pos - start));
        else
            utf8::Append(buffer, utf8::ReplacementCharacter);
    }
    return buffer;
}

}
