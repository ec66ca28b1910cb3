/*
 * Builds the text of one plain-text message: ToText writes the Date, From, To and Subject headers,
 * the MIME headers, a blank line and the body in Base64. Header values from users first pass
 * through Flatten. They then either stay as they are or become UTF-8 encoded words through
 * EncodedWords. Encoding happens when a value holds bytes outside printable ASCII, contains "=?",
 * or grows past 900 characters.
 */
#include "core/MailMessage.h"

#include "core/Base64.h"

#include <algorithm>
#include <cstdio>

namespace corvane {
namespace {

// Control characters (line breaks above all) become one blank per run.
std::string Flatten(std::string_view text)
{
    std::string out;
    bool pending = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Unlike CleanName, runs of ordinary blanks are kept, and a run of control characters at
        // the end still leaves a blank: "a\r\nb\n" gives "a b ".
        if (u < 0x20 || u == 0x7F) {
            pending = true;
            continue;
        }
        if (pending)
            out += ' ';
        pending = false;
        out += c;
    }
    if (pending)
        out += ' ';
    return out;
}

bool IsPrintableAscii(std::string_view text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E)
            return false;
    }
    return true;
}

// Encoded words of at most 75 characters, never splitting a UTF-8 sequence,
// folded onto continuation lines.
std::string EncodedWords(std::string_view text)
{
    // 45 bytes make 60 Base64 characters; with the 12 characters of "=?utf-8?B?" and "?=", each
    // word is 72 long.
    constexpr std::size_t MaxBytes = 45; // 60 Base64 characters inside "=?utf-8?B?...?="
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = std::min(pos + MaxBytes, text.size());
        // Steps back while the cut would fall on a UTF-8 continuation byte (10xxxxxx), so no
        // character is split; end > pos + 1 keeps at least one byte per word, so the loop always
        // advances.
        while (end > pos + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?utf-8?B?" + Base64Encode(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

} // namespace

std::string TMailMessage::FormatDate(std::time_t date)
{
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&date, &t);
    // tm_gmtoff is in seconds east of UTC; an offset of -330 minutes gives hours 5 and minutes 30,
    // written as "-0530".
    const long offset = t.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buffer[64];
    // The % 7 and % 12 keep both table indexes inside their arrays.
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", Days[t.tm_wday % 7],
                  t.tm_mday, Months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buffer;
}

std::string TMailMessage::EncodeText(std::string_view text)
{
    const std::string flat = Flatten(text);
    // Plain text that a reader could mistake for an encoded word is encoded too.
    if (IsPrintableAscii(flat) && flat.find("=?") == std::string::npos && flat.size() <= 900)
        return flat;
    return EncodedWords(flat);
}

std::string TMailMessage::EncodeName(std::string_view name)
{
    const std::string flat = Flatten(name);
    if (!IsPrintableAscii(flat) || flat.find("=?") != std::string::npos)
        return EncodedWords(flat);
    std::string out = "\"";
    for (const char c : flat) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    // A long name is encoded instead: encoded words fold, a quoted string cannot.
    return out.size() > 900 ? EncodedWords(flat) : out;
}

std::string TMailMessage::ToText(std::time_t date) const
{
    std::string to;
    for (const TMailAddress& a : To) {
        if (!to.empty())
            to += ",\r\n ";
        // Mailboxes are separated by a comma and folded one per continuation line; a mailbox
        // without a name is written as the bare address.
        to += a.Name.empty() ? a.Address : EncodeName(a.Name) + " <" + a.Address + ">";
    }
    std::string body;
    for (const TTaggedLine& line : Body)
        body += line.Text + "\r\n";

    std::string text;
    text += "Date: " + FormatDate(date) + "\r\n";
    // FromName is a fixed printable text, written as it is without quoting or encoding.
    text += "From: " + std::string(FromName) + " <" + FromAddress + ">\r\n";
    text += "To: " + to + "\r\n";
    text += "Subject: " + EncodeText(Subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; the body follows as Base64 of the joined lines, each
    // already ended with CR LF.
    text += "\r\n";
    text += Base64Encode(body, 76);
    return text;
}

}
