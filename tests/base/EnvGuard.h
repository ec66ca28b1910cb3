/*
 * A test helper that saves each environment variable's value, or its absence, before the first
 * change and restores them all in the destructor. tzset runs after every change so that time
 * functions see a changed TZ.
 */
#pragma once
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace corvane::test {

// Sets (or, with nullopt, removes) environment variables and restores them.
class TEnvGuard {
public:
    TEnvGuard() = default;
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;
    ~TEnvGuard()
    {
        for (const auto& [name, value] : Saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ::tzset();
    }
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first Set of a name saves it, so the destructor returns to the state before the
        // guard, not to an intermediate value.
        if (!Saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            Saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
        ::tzset();
    }

private:
    std::map<std::string, std::optional<std::string>> Saved_;
};

}
