#include "net/HttpTitle.h"

#include "base/ReadableText.h"
#include "base/TextUtil.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr std::size_t MaxTitleBytes = 32;

// The body as a list of lines joined again with CR LF after every line: CR, LF
// and CR LF all end a line.
std::string NormaliseLineBreaks(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + body.size() / 16 + 2);
    std::size_t i = 0;
    bool open = false; // a line has begun that no break has ended yet
    while (i < body.size()) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            i += (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ? 2 : 1;
            open = false;
        } else {
            out += c;
            ++i;
            open = true;
        }
    }
    if (open)
        out += "\r\n";
    return out;
}

std::string AsciiUpper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Length of `s` without a UTF-8 sequence that the cut left unfinished at its end.
std::size_t WithoutBrokenTail(std::string_view s)
{
    const std::size_t n = s.size();
    std::size_t k = n;
    while (k > 0 && n - k < 3 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80)
        --k;
    if (k == 0)
        return n;
    const auto lead = static_cast<unsigned char>(s[k - 1]);
    if (lead < 0xC0)
        return n; // ASCII, or bytes that are no UTF-8 anyway: left as they are
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return n - (k - 1) >= need ? n : k - 1;
}

} // namespace

bool IsAcceptedHttpStatus(long status)
{
    switch (status) {
    case 200: case 301: case 302: case 303: case 307: case 401:
        return true;
    default:
        return false;
    }
}

bool ExtractHttpTitle(std::string_view body, std::string& title)
{
    title.clear();
    const std::string text = NormaliseLineBreaks(body);
    const std::string upper = AsciiUpper(text);
    const std::size_t open = upper.find("<TITLE>");
    const std::size_t close = upper.find("</TITLE>");
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::size_t start = open + 7;
    if (close <= start)
        return true;
    std::string_view cut = std::string_view(text).substr(start, std::min(close - start, MaxTitleBytes));
    if (close - start > MaxTitleBytes)
        cut = cut.substr(0, WithoutBrokenTail(cut));
    // Bytes that are no UTF-8 (a Latin-1 page) become U+FFFD; control characters go.
    title = TrimControls(ReadableText(TrimControls(cut), std::string::npos));
    return true;
}

}
