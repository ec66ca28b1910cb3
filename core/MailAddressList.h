#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One mailbox: an address with an optional display name.
struct TMailAddress {
    std::string Name;
    std::string Address;

    bool operator==(const TMailAddress&) const = default;
};

// Raised for a recipients text that cannot be read.
class EMailAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A recipients text read the way mail programs read it: mailboxes separated
// by commas or semicolons, each a bare address, "Name <address>" or
// "\"Quoted, Name\" <address>" (an old-style "address (Name)" gives the name
// too). Separators inside quotes, angle brackets or parentheses do not count;
// empty items are skipped.
class TMailAddressList {
public:
    // Throws EMailAddressError for an unterminated quote, bracket or comment
    // and for an address that could not be sent as it is (no '@' between a
    // local part and a domain; white space, control characters, brackets,
    // quotes or separators in it).
    static TMailAddressList Parse(std::string_view text);

    // A bare address (local part, '@', domain) that could be written into an
    // SMTP command as it is.
    static bool IsValidAddress(std::string_view address);

    const std::vector<TMailAddress>& Items() const { return Items_; }
    std::size_t Count() const { return Items_.size(); }
    bool Empty() const { return Items_.empty(); }
    const TMailAddress& operator[](std::size_t index) const { return Items_[index]; }

private:
    std::vector<TMailAddress> Items_;
};

}
