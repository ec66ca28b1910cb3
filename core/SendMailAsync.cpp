/*
 * Runs SendMail on a thread of its own. The constructor copies every input into const members,
 * Execute sends and then hands the result to OnDone through Synchronize, and SendMailAsync starts
 * such a thread set to free itself.
 */
#include "core/SendMailAsync.h"

#include "core/SendMail.h"

#include <memory>
#include <stdexcept>

namespace corvane {

TSendMailAsync::TSendMailAsync(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                               const TMailSettings& settings, TSendMailDoneEvent onDone)
    : TThread(StackSize), Body(body), Subject(subject), Recipients(recipients), Settings(settings),
      OnDone(std::move(onDone))
{
}

TSendMailAsync::~TSendMailAsync()
{
    TerminateAndWait();
}

void TSendMailAsync::Execute()
{
    ErrorMessage.clear();
    try {
        Success = SendMail(Body, Subject, Recipients, Settings, ErrorMessage);
    } catch (const std::exception& e) {
        Success = false;
        ErrorMessage = e.what();
    }
    // The completion gets the thread's own copy of Body, not the caller's lines.
    Synchronize([this] { OnDone(Success, ErrorMessage, Body); });
}

void SendMailAsync(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                   const TMailSettings& settings, TSendMailDoneEvent onDone)
{
    if (!onDone)
        throw std::invalid_argument("SendMailAsync needs a completion");
    // Held by unique_ptr until Start has returned, so a throw from SetFreeOnTerminate or Start
    // still frees the object.
    auto thread = std::make_unique<TSendMailAsync>(body, subject, recipients, settings, std::move(onDone));
    thread->SetFreeOnTerminate(true);
    thread->Start();
    thread.release(); // it frees itself once the completion has run
}

}
