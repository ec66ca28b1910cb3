/*
 * Reads a recipients text into mailboxes in two passes. SplitItems cuts the text at separators
 * outside quotes, comments and angle brackets, and rejects any of these left open. Parse skips
 * blank pieces and hands each other piece to ParseItem. ParseItem takes the address from the angle
 * brackets and the rest as the name; without brackets, it takes the whole text as the address and
 * the first parenthesized comment as the name. Every address must pass IsValidAddress, and every
 * failure surfaces as EMailAddressError.
 */
#include "core/MailAddressList.h"

#include <string>

namespace corvane {
namespace {

// Counts CR and LF as white space too, so line breaks around an item or an address are trimmed
// away.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(std::string_view s)
{
    std::size_t first = 0, last = s.size();
    while (first < last && IsSpace(s[first]))
        ++first;
    while (last > first && IsSpace(s[last - 1]))
        --last;
    return std::string(s.substr(first, last - first));
}

// Display names end up in a header: control characters (line breaks above
// all) become blanks, and runs of blanks one.
std::string CleanName(std::string_view s)
{
    std::string out;
    bool blank = false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ' ') {
            // Setting blank to !out.empty() drops leading blanks, and a blank is written only
            // before a following visible character, so trailing ones vanish: "  Ann\r\n  Lee "
            // gives "Ann Lee".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Splits at commas and semicolons that stand outside quotes, angle brackets
// and comments.
std::vector<std::string_view> SplitItems(std::string_view text)
{
    std::vector<std::string_view> items;
    bool quoted = false, angle = false;
    int comment = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash counts only inside quotes and comments; skipping the next character keeps an
        // escaped quote or parenthesis from changing the state.
        if ((quoted || comment > 0) && c == '\\') {
            ++i; // the escaped character stands for itself
            continue;
        }
        if (quoted) {
            quoted = c != '"';
        } else if (comment > 0) {
            // Comments nest, so "(a (b) c)" closes only at its last ')'; angle brackets do not
            // nest, and quotes inside them are not looked at.
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (angle) {
            angle = c != '>';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '<') {
            angle = true;
        } else if (c == ',' || c == ';') {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted)
        throw EMailAddressError("Unterminated quote in the recipients");
    if (comment > 0)
        throw EMailAddressError("Unterminated parenthesis in the recipients");
    if (angle)
        throw EMailAddressError("Unterminated angle bracket in the recipients");
    // The text after the last separator is always pushed, even when empty: "a@x," yields two
    // items, the second empty, which Parse then drops.
    items.push_back(text.substr(start));
    return items;
}

// One mailbox; the item is balanced (SplitItems checked it).
TMailAddress ParseItem(std::string_view item)
{
    std::string phrase, angleText, commentText;
    bool hasAngle = false, afterAngle = false, hasComment = false;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (c == '"') {
            // Quoted text goes into the phrase without its quotes, with each escaping backslash
            // dropped; the outer loop's ++i then steps past the closing quote.
            for (++i; i < item.size() && item[i] != '"'; ++i) {
                if (item[i] == '\\' && i + 1 < item.size())
                    ++i;
                phrase += item[i];
            }
        } else if (c == '(') {
            int depth = 1;
            std::string text;
            for (++i; i < item.size(); ++i) {
                if (item[i] == '\\' && i + 1 < item.size()) {
                    text += item[++i];
                    continue;
                }
                depth += item[i] == '(' ? 1 : item[i] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
                text += item[i];
            }
            // Only the first comment becomes the name candidate; each comment leaves one blank in
            // the phrase so the words around it stay apart.
            if (!hasComment)
                commentText = text;
            hasComment = true;
            phrase += ' ';
        } else if (c == '<') {
            if (hasAngle)
                throw EMailAddressError("More than one address in \"" + Trim(item) + "\"");
            hasAngle = true;
            // SplitItems proved every '<' closed, so find sees a '>' here; i jumps to it and the
            // outer loop resumes just after it.
            const auto close = item.find('>', i);
            angleText = item.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '>') {
            throw EMailAddressError("Unexpected '>' in \"" + Trim(item) + "\"");
        } else if (hasAngle) {
            if (!IsSpace(c))
                afterAngle = true;
        } else {
            phrase += c;
        }
    }
    if (afterAngle)
        throw EMailAddressError("Text after the address in \"" + Trim(item) + "\"");

    TMailAddress result;
    // Example: "Ann Lee <ann@x>" gives address "ann@x" and name "Ann Lee"; "ann@x (Ann Lee)" has
    // no angle, so the phrase "ann@x " trims to the address and the comment gives the name.
    if (hasAngle) {
        result.Address = Trim(angleText);
        result.Name = CleanName(phrase);
    } else {
        result.Address = Trim(phrase);
        result.Name = CleanName(commentText);
    }
    if (!TMailAddressList::IsValidAddress(result.Address))
        throw EMailAddressError("Invalid e-mail address \"" + CleanName(result.Address) + "\"");
    return result;
}

} // namespace

bool TMailAddressList::IsValidAddress(std::string_view address)
{
    // Needs a local part and a domain around the last '@', within SMTP's limits
    // (a path of 256 octets with its brackets, a local part of 64): a longer one
    // cannot be delivered, nor written on one header line.
    const auto at = address.rfind('@');
    // The last '@' splits local part and domain, so "a@b@c" has local part "a@b", which is not
    // rejected for its inner '@'. An '@' at either end leaves one side empty.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size())
        return false;
    // 254 is the 256-octet path less its two brackets; at > 64 means more than 64 octets stand
    // before the '@'.
    if (address.size() > 254 || at > 64)
        return false;
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        // Anything up to 0x20 fails, blank included, as do DEL and each character that SplitItems
        // or ParseItem treat as structure.
        if (u <= 0x20 || u == 0x7F)
            return false;
        switch (c) {
        case '<': case '>': case '(': case ')': case ',': case ';': case '"': case '\\':
            return false;
        default:
            break;
        }
    }
    return true;
}

TMailAddressList TMailAddressList::Parse(std::string_view text)
{
    TMailAddressList list;
    for (const std::string_view item : SplitItems(text)) {
        // Blank items from doubled or trailing separators are skipped, so an empty text gives an
        // empty list rather than an error.
        if (Trim(item).empty())
            continue;
        list.Items_.push_back(ParseItem(item));
    }
    return list;
}

}
