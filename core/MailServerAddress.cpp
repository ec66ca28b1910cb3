/*
 * Splits a server text at its first colon into a host, checked byte by byte, and a port. When the
 * port part is missing or not usable, the connection type's default port is taken.
 */
#include "core/MailServerAddress.h"

#include "core/MailSettings.h"

#include <stdexcept>

namespace corvane {
namespace {

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// 1 to 65535 written in decimal digits, else 0.
std::uint16_t ReadPort(std::string_view text)
{
    text = Trim(text);
    // Texts longer than five characters are rejected before the loop, so value stays at most 99999
    // and cannot overflow; "0" and "70000" both give 0.
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

bool IsHostByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c >= 0x80;
}

} // namespace

std::uint16_t DefaultMailPort(std::uint8_t connType)
{
    // A value outside the enum matches no case and falls through to 0.
    switch (static_cast<EMailConnection>(connType)) {
    case EMailConnection::Plain:
        return 25;
    case EMailConnection::StartTLS:
        return 587;
    case EMailConnection::ImplicitTLS:
        return 465;
    }
    return 0;
}

TMailServerAddress TMailServerAddress::Parse(std::string_view server, std::uint8_t connType)
{
    const auto colon = server.find(':');
    TMailServerAddress result;
    const std::string_view host = Trim(server.substr(0, colon));
    // The host goes into the server's address as it is: nothing in it may act
    // as a user name, path, port or query there.
    if (host.empty() || host.front() == '-' || host.front() == '.')
        throw std::invalid_argument("Invalid mail server name \"" + std::string(host) + "\"");
    for (const char c : host)
        if (!IsHostByte(static_cast<unsigned char>(c)))
            throw std::invalid_argument("Invalid mail server name \"" + std::string(host) + "\"");
    result.Host = host;
    // Example: "smtp.x:abc" with StartTLS reads port 0, which then becomes 587.
    result.Port = colon == std::string_view::npos ? 0 : ReadPort(server.substr(colon + 1));
    if (result.Port == 0)
        result.Port = DefaultMailPort(connType);
    return result;
}

}
