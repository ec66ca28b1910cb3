#pragma once
#include <memory>
#include <string>

namespace corvane {

// Where the program keeps secrets (the SMTP password): the desktop's secret
// store, never the settings table. Calls block until the store has answered.
class TSecretStore {
public:
    enum class EResult { Ok, NotFound, Unavailable };

    virtual ~TSecretStore() = default;
    // Ok with the value, NotFound when nothing is stored under the key, or
    // Unavailable with the reason in `error`.
    virtual EResult Read(const std::string& key, std::string& value, std::string& error) = 0;
    // Stores the value; an empty value removes the entry.
    virtual EResult Write(const std::string& key, const std::string& value, std::string& error) = 0;
};

// The desktop's secret store (Secret Service, KWallet) under the service name
// "Corvane". Each call waits for the store at most `timeoutMs` (unlocking a
// keyring may ask the user) and reads as unavailable after that.
std::unique_ptr<TSecretStore> NewDesktopSecretStore(int timeoutMs = 60000);

}
