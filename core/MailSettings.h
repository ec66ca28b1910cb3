#pragma once
#include <cstdint>
#include <string>

namespace corvane {

// How the connection to the SMTP server is secured (settings key AdvMailConnection).
enum class EMailConnection : std::uint8_t {
    Plain = 0,    // no TLS, default port 25
    StartTLS = 1, // STARTTLS after the greeting, required; default port 587
    ImplicitTLS = 2, // TLS from the first byte; default port 465
};

// The server side of one message: where it goes and as whom.
struct TMailSettings {
    // Host name or address, optionally followed by a colon and a port.
    std::string Server;
    // Envelope sender and From address; empty takes the first recipient's.
    std::string Sender;
    // Authentication happens only when both are given.
    std::string UserName;
    std::string Password;
    // Any value other than the three above selects no TLS and no default port.
    std::uint8_t ConnType = 0;
    // PEM bundle of the certificate authorities that may sign the server's
    // certificate (a private server's own CA); empty uses the system's.
    std::string CAFile;
};

}
