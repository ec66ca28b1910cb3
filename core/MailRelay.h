#pragma once
#include "core/MailSettings.h"

#include <string>

namespace corvane {

// The relay that e-mail goes through while "Use automatic settings" is on.
// Its account belongs to the installation, not to the program, so it comes
// from the environment: CORVANE_RELAY_HOST (reached on port 587 with
// STARTTLS), CORVANE_RELAY_SENDER (the no-reply sender address),
// CORVANE_RELAY_USER and CORVANE_RELAY_KEY. Without a host there is no relay.
struct TMailRelay {
    static constexpr int Port = 587;
    static constexpr const char* NotConfiguredText =
        "No mail relay is configured for automatic settings (CORVANE_RELAY_HOST is not set)";

    std::string Host;
    std::string Sender;
    std::string UserName;
    std::string Key;

    static TMailRelay FromEnvironment();
    bool Configured() const { return !Host.empty(); }
    // Host:587, the sender, the account and STARTTLS.
    TMailSettings MailSettings() const;
};

}
