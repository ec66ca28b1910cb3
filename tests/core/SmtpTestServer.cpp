/*
 * Runs outside programs for the tests through one posix_spawnp helper. The openssl command makes a
 * CA that lasts for the run and server certificates it signs. python3 runs smtp_server.py as a
 * child SMTP server. RunProgram waits for a program's exit status. TSmtpTestServer instead reads
 * the child's "PORT <n>" line from a pipe, keeps the child until Stop or the destructor kills it,
 * and rereads the JSON-lines event log that the child writes into its temporary folder.
 */
#include "tests/core/SmtpTestServer.h"
#include "tests/support/SourceFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so each child gets the test process's environment.
extern char** environ;

namespace corvane::test {
namespace {

// Starts argv with stdout to outFd (or /dev/null when -1) and stderr to /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, int outFd)
{
    // The const_cast is there because posix_spawnp takes char* const[]; the array ends with a null
    // pointer, as exec requires.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so no child can wait on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // With CORVANE_TEST_VERBOSE set to any value, the child's stderr stays on the test's own,
    // which shows openssl or Python errors.
    if (!std::getenv("CORVANE_TEST_VERBOSE"))
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp searches PATH for a name without a slash; any spawn failure gives -1.
    return rc == 0 ? pid : -1;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv)
{
    const pid_t pid = Spawn(argv, -1);
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TTestCertificates::TTestCertificates()
{
    // Options for a new unencrypted EC key on the prime256v1 curve.
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"openssl", "req", "-x509"};
    ca.insert(ca.end(), ecKey.begin(), ecKey.end());
    // A self-signed certificate marked as a CA that may sign certificates, valid for two days; its
    // key stays in the folder to sign the server certificates.
    ca.insert(ca.end(), {"-keyout", Dir_ / "ca.key", "-out", Dir_ / "ca.pem", "-days", "2", "-subj",
                         "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"});
    if (RunProgram(ca) != 0)
        throw std::runtime_error("openssl could not make the test CA");
    MakeServerCertificate("good", "DNS:localhost,IP:127.0.0.1");
    MakeServerCertificate("othername", "DNS:other.invalid");
}

void TTestCertificates::MakeServerCertificate(const std::string& name, const std::string& altNames)
{
    // The x509 step reads this file through -extfile to give the signed certificate its
    // alternative names and server-auth use.
    std::ofstream(Dir_ / (name + ".ext")) << "subjectAltName=" << altNames << "\nextendedKeyUsage=serverAuth\n";
    std::vector<std::string> request = {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", KeyFile(name),
                                        "-out", Dir_ / (name + ".csr"), "-subj", "/CN=" + name};
    const std::vector<std::string> sign = {"openssl", "x509", "-req", "-in", Dir_ / (name + ".csr"), "-CA", CAFile(),
                                           "-CAkey", Dir_ / "ca.key", "-CAcreateserial", "-out", CertFile(name),
                                           "-days", "2", "-extfile", Dir_ / (name + ".ext")};
    // || stops at a failed request, so signing never runs without a CSR.
    if (RunProgram(request) != 0 || RunProgram(sign) != 0)
        throw std::runtime_error("openssl could not make the certificate " + name);
}

TSmtpTestServer::TSmtpTestServer(ETls tls, const std::string& certFile, const std::string& keyFile,
                                 const std::string& user, const std::string& password)
{
    std::vector<std::string> argv = {"/usr/bin/python3", SourceFolder() + "/tests/core/smtp_server.py", "--log",
                                     Dir_ / "events.jsonl", "--tls",
                                     tls == ETls::None ? "none" : tls == ETls::StartTLS ? "starttls" : "implicit"};
    if (!certFile.empty())
        argv.insert(argv.end(), {"--cert", certFile, "--key", keyFile});
    if (!user.empty())
        argv.insert(argv.end(), {"--user", user, "--password", password});
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child; dup2 onto stdout gives it the write end without
    // that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Pid_ = Spawn(argv, pipeFds[1]);
    // Closing the parent's copy of the write end lets read return 0 once the child exits or closes
    // stdout, which ends the wait early.
    close(pipeFds[1]);
    // Wait for "PORT <n>"; a server that cannot start closes the pipe instead.
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends at the first newline, at the 20-second limit or at the end of the pipe; if
    // Spawn failed, Pid_ is -1, the loop is skipped and Port_ stays 0.
    while (Pid_ > 0 && out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // A 200 ms poll timeout brings the deadline check back even while the child writes
        // nothing.
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // The port is read only when the output starts with "PORT "; atoi stops at the newline.
    if (out.rfind("PORT ", 0) == 0)
        Port_ = std::atoi(out.c_str() + 5);
    if (Port_ <= 0) {
        // A constructor that throws never reaches the destructor, so the child is killed here
        // first.
        Stop();
        throw std::runtime_error("the SMTP test server did not start (is python3-aiosmtpd installed?)");
    }
}

TSmtpTestServer::~TSmtpTestServer()
{
    Stop();
}

void TSmtpTestServer::Stop()
{
    if (Pid_ <= 0)
        return;
    // SIGKILL cannot be caught; waitpid then reaps the child, and setting Pid_ to -1 makes later
    // calls return at once.
    kill(Pid_, SIGKILL);
    while (waitpid(Pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    Pid_ = -1;
}

std::string TSmtpTestServer::Address() const
{
    return "127.0.0.1:" + std::to_string(Port_);
}

std::vector<nlohmann::json> TSmtpTestServer::Events(const std::string& kind) const
{
    std::vector<nlohmann::json> events;
    // The log is read from the start on every call, so the result holds every matching event so
    // far; each line must be one JSON object, or parse throws.
    std::ifstream in(Dir_ / "events.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        auto event = nlohmann::json::parse(line);
        if (event["event"] == kind)
            events.push_back(std::move(event));
    }
    return events;
}

}
