// A full scan of a lab /24 by the main window's scan engine with real probe
// threads (20 live addresses, 234 empty, 128 probes at once): the wall time
// against the floor set by the probes' own time-outs, the longest stall of the
// user-interface thread (a 5 ms heartbeat timer) and the peak resident memory.
// For reference, nmap -sn and arp-scan on the same lab when installed. Needs root.
#include "base/Clock.h"
#include "core/Database.h"
#include "gui/MainWindow.h"
#include "gui/QtMainThreadDispatcher.h"
#include "net/WorkerThread.h"
#include "tests/support/NetLab.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace corvane;

namespace {

constexpr int MaxThreads = 128;
constexpr int LivePeers = 19; // with the scanner itself, 20 live addresses
// An empty address costs at least its two echo time-outs (1000 and 2000 ms).
constexpr double EmptyEchoSeconds = 3.0;
constexpr int Waves = (254 - LivePeers - 1 + MaxThreads - 1) / MaxThreads;

class TBenchWindow final : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    void acSettingsExecute() override {}

protected:
    void ShowError(const QString& text) override { std::fprintf(stderr, "scan error: %s\n", qPrintable(text)); }
};

// Peak resident set of this process so far, in MiB.
double PeakRssMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double TimeCommand(test::TNetLab& lab, const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (lab.Exec("", command + " >/dev/null 2>&1") != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_FullScan(benchmark::State& state)
{
    if (geteuid() != 0) {
        state.SkipWithError("needs root (network namespaces)");
        return;
    }
    test::TNetLab lab("10.81.0");
    if (!lab.Usable()) {
        state.SkipWithError(lab.Error().c_str());
        return;
    }
    for (int i = 0; i < LivePeers; ++i)
        lab.AddPeer("p" + std::to_string(i), 10 + i * 12);
    OpenDatabase(lab.Dir() + "/Corvane.DB");
    Database().WriteValue("AdvDhcpMonitor", false);
    Database().WriteValue("AdvOnlineRecog", false);

    // One probe of an empty address alone: its echo time-outs and two failed
    // neighbour resolutions are the floor of every wave.
    double emptyProbe = 0;
    {
        TWorkerThread probe(StrToIPAddr(lab.Subnet() + ".253"), false);
        const auto start = std::chrono::steady_clock::now();
        probe.Start();
        probe.WaitFor();
        emptyProbe = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    for (auto _ : state) {
        auto window = TfmCVNMain::Create<TBenchWindow>({});
        window->tmMain->stop();
        window->GenIfName = test::TNetLab::ScannerInterface;
        window->GenMaxThreads = MaxThreads;
        window->AdvOnlineRecog = false;
        window->AdvDhcpMonitor = false;

        // The heartbeat: the longest gap between two of its ticks is the longest stall.
        QElapsedTimer beat;
        qint64 longestGap = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, beat.restart());
        });
        const double rssBefore = PeakRssMiB();
        const auto start = std::chrono::steady_clock::now();
        beat.start();
        heartbeat.start();
        window->StartFullScan(true);
        // The 500 ms timer as the program runs it (status bar, adapter check).
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { window->tmMainTimer(); });
        window->TimerArmed = true;
        tick.start(500);
        while (window->IsScanning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heartbeat.stop();
        tick.stop();
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["echo_floor_s"] = Waves * EmptyEchoSeconds;
        state.counters["empty_probe_s"] = emptyProbe;
        state.counters["lower_bound_s"] = Waves * emptyProbe;
        state.counters["rows"] = window->stMainView->RootNodeCount();
        state.counters["ui_stall_ms"] = static_cast<double>(longestGap);
        state.counters["rss_before_MiB"] = rssBefore;
        state.counters["peak_rss_MiB"] = PeakRssMiB();
    }
    ReleaseDatabase();

    if (Installed("nmap"))
        state.counters["nmap_sn_s"] = TimeCommand(lab, "nmap -sn -n " + lab.Subnet() + ".0/24");
    if (Installed("arp-scan"))
        state.counters["arp_scan_s"] =
            TimeCommand(lab, "arp-scan -I " + std::string(test::TNetLab::ScannerInterface) + " " + lab.Subnet() + ".0/24");
}

BENCHMARK(BM_FullScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Private folders: no user's settings, keyring or running program is touched.
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home)
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, home, 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        QApplication app(argc, argv);
        TQtMainThreadDispatcher dispatcher;
        TQtMainThreadDispatcher::Install(&dispatcher);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
