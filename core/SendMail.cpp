/*
 * Sends one message through libcurl's SMTP client. Send checks the settings and addresses, builds
 * the message text once, then sets up a TCurlEasy handle that reads that text through ReadUpload
 * and records the server's replies through KeepServerReply. Every check and failure inside Send is
 * thrown, and SendMail, the only public entry, turns any exception into false with an error text.
 */
#include "core/SendMail.h"

#include "core/CurlEasy.h"
#include "core/MailAddressList.h"
#include "core/MailMessage.h"
#include "core/MailServerAddress.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

// Thrown when the server, the recipients or the subject is empty.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// The text libcurl uploads and how much of it has been handed out; Pos never exceeds Text.size().
struct TUpload {
    std::string Text;
    std::size_t Pos = 0;
};

// libcurl read callback: copies at most size*count bytes from Pos on, and returning 0 at the end
// tells libcurl the upload is complete. Example: 1000 bytes read into a 640-byte buffer give 640,
// then 360, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    const std::size_t n = std::min(size * count, upload->Text.size() - upload->Pos);
    std::memcpy(buffer, upload->Text.data() + upload->Pos, n);
    upload->Pos += n;
    return n;
}

// Keeps the server's last reply line, so that a refusal can be reported with
// the server's own words. Only what the server sent is looked at: what the
// client sends carries the credentials.
int KeepServerReply(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Control characters inside the line become blanks, so the reply fits into a one-line error
    // text.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    // A line that is empty after trimming leaves the previous reply in place.
    if (!line.empty())
        *static_cast<std::string*>(user) = line;
    return 0;
}

// Strips blanks and tabs at both ends; an all-blank text gives an empty string, so a sender of
// only spaces falls back to the first recipient.
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void Send(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
          const TMailSettings& settings)
{
    if (settings.Server.empty() || recipients.empty() || subject.empty())
        throw EAbort();
    const TMailServerAddress server = TMailServerAddress::Parse(settings.Server, settings.ConnType);
    if (server.Port == 0)
        throw std::invalid_argument("The mail server needs a port for connection type " +
                                    std::to_string(settings.ConnType));
    const TMailAddressList to = TMailAddressList::Parse(recipients);
    if (to.Empty())
        throw EMailAddressError("The recipients hold no e-mail address");
    const std::string given = Trim(settings.Sender);
    // to[0] exists because an empty recipient list was refused above.
    const std::string sender = given.empty() ? to[0].Address : given;
    if (!TMailAddressList::IsValidAddress(sender))
        throw EMailAddressError("Invalid sender address \"" + sender + "\"");

    TMailMessage message;
    message.FromAddress = sender;
    message.To = to.Items();
    message.Subject = subject;
    message.Body = body;
    // The message text is built once, with the current time, before the transfer; ReadUpload only
    // reads it.
    TUpload upload{message.ToText(std::time(nullptr))};

    const auto connType = static_cast<EMailConnection>(settings.ConnType);
    // Implicit TLS uses the smtps scheme; StartTLS keeps smtp and, with CURLUSESSL_ALL, fails
    // rather than continue without TLS; any other type sends without TLS.
    const std::string scheme = connType == EMailConnection::ImplicitTLS ? "smtps://" : "smtp://";
    TCurlEasy curl;
    curl.Set(CURLOPT_URL, (scheme + server.Host + ":" + std::to_string(server.Port)).c_str());
    // Limits the handle to SMTP and SMTPS whatever the URL holds.
    curl.Set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl.Set(CURLOPT_USE_SSL, connType == EMailConnection::StartTLS ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    // Peer and host name are verified (libcurl's defaults, stated here on purpose).
    curl.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    curl.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.CAFile.empty())
        curl.Set(CURLOPT_CAINFO, settings.CAFile.c_str());
    // Without both credentials no AUTH command is sent at all.
    if (!settings.UserName.empty() && !settings.Password.empty()) {
        curl.Set(CURLOPT_USERNAME, settings.UserName.c_str());
        curl.Set(CURLOPT_PASSWORD, settings.Password.c_str());
    }
    curl.Set(CURLOPT_CONNECTTIMEOUT, 30L);
    curl.Set(CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str());
    // Owns the recipient list and frees it with curl_slist_free_all when Send returns or throws.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt(nullptr, &curl_slist_free_all);
    for (const TMailAddress& a : to.Items()) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + a.Address + ">").c_str());
        if (!next)
            throw std::bad_alloc();
        // curl_slist_append returns the list head, which after the first append is the pointer
        // rcpt already holds, so releasing first keeps reset from freeing the list it is about to
        // own. On failure it returns null and leaves the old list, still owned by rcpt, to be
        // freed when the exception leaves Send.
        rcpt.release();
        rcpt.reset(next);
    }
    curl.Set(CURLOPT_MAIL_RCPT, rcpt.get());
    curl.Set(CURLOPT_UPLOAD, 1L);
    curl.Set(CURLOPT_READFUNCTION, &ReadUpload);
    curl.Set(CURLOPT_READDATA, &upload);
    curl.Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.Text.size()));
    std::string lastReply;
    curl.Set(CURLOPT_DEBUGFUNCTION, &KeepServerReply);
    curl.Set(CURLOPT_DEBUGDATA, &lastReply);
    // libcurl calls the debug function only with verbose output on; this is what fills lastReply.
    curl.Set(CURLOPT_VERBOSE, 1L);

    const CURLcode rc = curl.Perform();
    if (rc != CURLE_OK) {
        std::string text = curl.ErrorText(rc);
        // Only a 4xx or 5xx reply is appended; for example "550 No such user" turns the text into
        // "<curl text> (550 No such user)".
        if (!lastReply.empty() && (lastReply[0] == '4' || lastReply[0] == '5'))
            text += " (" + lastReply + ")";
        throw std::runtime_error(text);
    }
}

} // namespace

bool SendMail(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
              const TMailSettings& settings, std::string& errorMessage)
{
    // Cleared first, so a true result always comes with an empty text.
    errorMessage.clear();
    try {
        Send(body, subject, recipients, settings);
        return true;
    } catch (const std::exception& e) {
        errorMessage = e.what();
    } catch (...) {
        // Covers anything thrown that does not derive from std::exception.
        errorMessage = "Unknown error";
    }
    return false;
}

}
