#pragma once
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::test {

// A certificate authority made for the test run with the openssl command,
// and two server certificates it signed: one for 127.0.0.1 and localhost,
// one for another name.
class TTestCertificates {
public:
    TTestCertificates();
    std::string CAFile() const { return Dir_ / "ca.pem"; }
    std::string CertFile(const std::string& name) const { return Dir_ / (name + ".pem"); }
    std::string KeyFile(const std::string& name) const { return Dir_ / (name + ".key"); }

private:
    void MakeServerCertificate(const std::string& name, const std::string& altNames);
    TTempDir Dir_;
};

// The SMTP server of tests/core/smtp_server.py (Python's aiosmtpd) as a child
// process on 127.0.0.1, ended with the object.
class TSmtpTestServer {
public:
    enum class ETls { None, StartTLS, Implicit };
    TSmtpTestServer(ETls tls, const std::string& certFile = "", const std::string& keyFile = "",
                    const std::string& user = "", const std::string& password = "");
    ~TSmtpTestServer();
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    int Port() const { return Port_; }
    // "127.0.0.1:<port>"
    std::string Address() const;
    // What the server has seen so far, one object per event ("connect", "auth", "message").
    std::vector<nlohmann::json> Events(const std::string& kind) const;

private:
    void Stop();

    TTempDir Dir_;
    pid_t Pid_ = -1;
    int Port_ = 0;
};

// Runs a program and returns its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv);

}
