#pragma once
#include "core/MailSettings.h"
#include "core/TaggedLines.h"

#include <string>

namespace corvane {

// Sends one plain-text e-mail over SMTP on the calling thread: From is
// "Corvane <sender>", To every mailbox of the recipients text, the body the
// lines of Body (UTF-8, Base64). The server's certificate and name are
// verified for both kinds of TLS. Returns true when the server accepted the
// message; never throws: a failure returns false with errorMessage set
// ("Operation aborted" when the server, the recipients or the subject is
// empty, else the SMTP client's text with the server's refusal appended when
// there was one). Any thread may call it.
bool SendMail(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
              const TMailSettings& settings, std::string& errorMessage);

}
