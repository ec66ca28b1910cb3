#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Host and port of an SMTP server, read from the server text of the mail
// settings: a host name or address, optionally followed by a colon and a port.
struct TMailServerAddress {
    std::string Host;
    std::uint16_t Port = 0;

    // The port comes from the text after the first colon; when that is missing,
    // empty, not a number or not a port (1 to 65535), the default port of the
    // connection type is taken (0 for a type that has none). A host that could
    // change the meaning of the server address (anything but letters, digits,
    // dots, hyphens, underscores and non-ASCII name bytes) throws
    // std::invalid_argument.
    static TMailServerAddress Parse(std::string_view server, std::uint8_t connType);
};

// 25, 587 or 465 for plain, STARTTLS and implicit TLS; 0 for any other type.
std::uint16_t DefaultMailPort(std::uint8_t connType);

}
