/*
 * Starts the Python identification test server as a child process and talks with it only through
 * files in a private temporary folder. The server writes ports.json once it listens, this side
 * writes responses.json with the answers to give, and the server logs each request as one JSON
 * line in requests.jsonl, which Requests reads back. Shared gives one lazily built instance per
 * test program. The constructor blocks until the ports are known, and the destructor stops the
 * child.
 */
#include "tests/net/NetIdTestServer.h"
#include "tests/support/SourceFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace corvane::test {

TNetIdTestServer& TNetIdTestServer::Shared()
{
    // A function-local static is built on the first call, with thread-safe initialisation, and
    // destroyed at program exit, which runs the destructor that stops the child.
    static TNetIdTestServer server;
    return server;
}

TNetIdTestServer::TNetIdTestServer()
{
    const std::string script = SourceFolder() + "/tests/net/netid_server.py";
    const std::string folder = Dir_.Path().string();
    // posix_spawnp looks up python3 on PATH; the script gets the exchange folder and the
    // recognition path, and the nullptr ends argv.
    const char* argv[] = {"python3", script.c_str(), folder.c_str(), RecognitionPath, nullptr};
    if (posix_spawnp(&Pid_, "python3", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        throw std::runtime_error("cannot start python3");

    const auto portsFile = Dir_.Path() / "ports.json";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms for at most 60 seconds; the existence of ports.json is the only sign that
    // the server listens.
    while (!std::filesystem::exists(portsFile)) {
        int status = 0;
        // WNOHANG returns the pid only if the child has already exited, and that call also reaps
        // it.
        if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
            Pid_ = -1;
            throw std::runtime_error("the test server ended before it listened");
        }
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("the test server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // ports.json holds an object that maps listener names to port numbers, as Url reads it.
    std::ifstream(portsFile) >> Ports_;
}

TNetIdTestServer::~TNetIdTestServer()
{
    if (Pid_ > 0) {
        kill(Pid_, SIGTERM);
        waitpid(Pid_, nullptr, 0);
    }
}

std::string TNetIdTestServer::Url(const std::string& listener) const
{
    // at() throws std::out_of_range for a listener name that is not in ports.json.
    return "https://127.0.0.1:" + std::to_string(Ports_.at(listener).get<int>());
}

TNetIdConfig TNetIdTestServer::Config(const std::string& listener) const
{
    return TNetIdConfig{RecognitionUrl(listener), Url(listener), CaFile()};
}

void TNetIdTestServer::SetAnswer(const std::string& endpoint, const std::string& mac, int status,
                                 const std::string& body, double delay)
{
    std::lock_guard lock(AnswersLock_);
    // Answers_ keeps every answer set so far, so each call rewrites the whole file; for example,
    // SetAnswer("demo", "default", 200, "{}") adds
    // {"demo":{"default":{"status":200,"body":"{}","delay":0}}}.
    Answers_[endpoint][mac] = {{"status", status}, {"body", body}, {"delay", delay}};
    // Replaced whole, so that the server never reads half a file.
    const std::string temporary = Dir_ / "responses.tmp";
    std::ofstream(temporary) << Answers_.dump();
    std::filesystem::rename(temporary, Dir_ / "responses.json");
}

std::vector<nlohmann::json> TNetIdTestServer::Requests(const std::string& mac) const
{
    std::vector<nlohmann::json> found;
    std::ifstream log(Dir_ / "requests.jsonl");
    std::string line;
    while (std::getline(log, line)) {
        nlohmann::json request = nlohmann::json::parse(line);
        // Query parameters give the MAC, but a POST whose body parses as a JSON object takes the
        // MAC from the body; a body that is not JSON parses to a discarded value, is_object is
        // false, and the query MAC stays.
        std::string about = request["params"].value("mac", "");
        if (request["method"] == "POST") {
            const nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false);
            if (body.is_object())
                about = body.value("mac", "");
        }
        // This is an exact string comparison, so the caller must spell the MAC as the server
        // logged it.
        if (about == mac)
            found.push_back(std::move(request));
    }
    return found;
}

}
