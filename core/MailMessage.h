#pragma once
#include "core/MailAddressList.h"
#include "core/TaggedLines.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One plain-text message as it goes to the server after DATA: the headers,
// then the lines of the body, each ended by CR LF, as UTF-8 in Base64.
// Line breaks in the subject or a display name never start a header of
// their own: they become blanks, and text outside printable ASCII is written
// as RFC 2047 encoded words.
class TMailMessage {
public:
    // Display name of the From header.
    static constexpr std::string_view FromName = "Corvane";

    std::string FromAddress;
    std::vector<TMailAddress> To;
    std::string Subject;
    TTaggedLines Body;

    // Addresses must already be valid (TMailAddressList::IsValidAddress).
    std::string ToText(std::time_t date) const;

    // The Date header's value for a moment, in the local time zone.
    static std::string FormatDate(std::time_t date);
    // Free text of a header (the subject).
    static std::string EncodeText(std::string_view text);
    // The display name of a mailbox, quoted or encoded.
    static std::string EncodeName(std::string_view name);
};

}
