/*
 * Reads the relay account from four environment variables, taking unset ones as empty, and turns
 * it into mail settings for the relay host on port 587 with STARTTLS.
 */
#include "core/MailRelay.h"

#include <cstdlib>

namespace corvane {

TMailRelay TMailRelay::FromEnvironment()
{
    auto read = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {read("CORVANE_RELAY_HOST"), read("CORVANE_RELAY_SENDER"), read("CORVANE_RELAY_USER"),
            read("CORVANE_RELAY_KEY")};
}

TMailSettings TMailRelay::MailSettings() const
{
    TMailSettings settings;
    settings.Server = Host + ":" + std::to_string(Port);
    settings.Sender = Sender;
    settings.UserName = UserName;
    settings.Password = Key;
    settings.ConnType = static_cast<std::uint8_t>(EMailConnection::StartTLS);
    return settings;
}

}
