#pragma once
#include "base/Thread.h"
#include "core/MailSettings.h"
#include "core/TaggedLines.h"

#include <functional>
#include <string>

namespace corvane {

// Completion of a message sent in the background: the outcome, the error text
// (empty on success) and the sender's copy of the lines with their tags,
// valid only during the call.
using TSendMailDoneEvent =
    std::function<void(bool success, const std::string& errorMessage, const TTaggedLines& body)>;

// Sends one message on a thread of its own, working on private copies of
// everything it was given, and runs the completion on the user-interface
// thread while it waits; it then frees itself. Nothing waits for it at
// shutdown: a completion bound to a window must check that the window still
// exists (for example through a guard it captures).
class TSendMailAsync : public TThread {
public:
    static constexpr std::size_t StackSize = 4 * 1024 * 1024;

    TSendMailAsync(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                   const TMailSettings& settings, TSendMailDoneEvent onDone);
    ~TSendMailAsync() override;

    std::string ErrorMessage;
    bool Success = false;
    const TTaggedLines Body;
    const std::string Subject;
    const std::string Recipients;
    const TMailSettings Settings;
    const TSendMailDoneEvent OnDone;

protected:
    void Execute() override;
};

// Starts a TSendMailAsync that frees itself and returns at once; the caller
// may change or drop its own lines right after. onDone is required (an empty
// one throws std::invalid_argument) and runs exactly once.
void SendMailAsync(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                   const TMailSettings& settings, TSendMailDoneEvent onDone);

}
