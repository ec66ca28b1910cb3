// Probes every address of a /24 lab subnet (a few live peers, the rest silent)
// with 128 probe threads at once, as a full scan does. Needs root.
#include "net/WorkerThread.h"
#include "tests/support/NetLab.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <list>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace corvane;

namespace {

// MaxThreads caps how many workers run at once; with 248 silent addresses this gives two waves,
// 128 and then 120, which sets the lower bound reported below.
constexpr int MaxThreads = 128;
// A silent address costs at least its two echo time-outs (1000 and 2000 ms).
constexpr double SilentEchoSeconds = 3.0;

void BM_ProbeSubnet(benchmark::State& state)
{
    // The lab peers live in network namespaces, so without root the benchmark is reported as
    // skipped instead of failing inside the lab setup.
    if (geteuid() != 0) {
        state.SkipWithError("needs root (network namespaces)");
        return;
    }
    test::TNetLab lab("10.78.0");
    if (!lab.Usable()) {
        state.SkipWithError(lab.Error().c_str());
        return;
    }
    const int live[] = {10, 50, 100, 150, 200};
    for (int host : live)
        lab.AddPeer("p" + std::to_string(host), host);

    for (auto _ : state) {
        std::deque<TIPAddr> queue;
        for (int host = 1; host <= 254; ++host)
            queue.push_back(StrToIPAddr("10.78.0." + std::to_string(host)));
        std::list<std::unique_ptr<TWorkerThread>> running;
        int found = 0;
        std::size_t peak = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!queue.empty() || !running.empty()) {
            // Top up the running list to MaxThreads from the front of the queue, so addresses
            // start in ascending order and each free slot is refilled on the next pass.
            while (!queue.empty() && running.size() < MaxThreads) {
                running.push_back(std::make_unique<TWorkerThread>(queue.front(), false));
                running.back()->Start();
                queue.pop_front();
            }
            peak = std::max(peak, running.size());
            // Reap finished workers. WaitFor runs before erase so each worker has been waited on
            // before its unique_ptr destroys it. A Found value other than zero counts the address
            // as answering.
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->Finished()) {
                    (*it)->WaitFor();
                    found += (*it)->Found != 0;
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            // Polling every 5 ms means a worker can sit finished for up to 5 ms before its slot is
            // reused, so the measured wall time can slightly exceed the true probe time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With UseManualTime, this steady_clock interval is the reported time, not the framework's
        // own timer.
        state.SetIterationTime(wall);
        // 254 hosts minus 5 live peers minus the scanner's own address gives 248 silent ones. The
        // lower bound is then ceil(248 / 128) = 2 waves × 3 s = 6 s.
        const int silent = 254 - static_cast<int>(std::size(live)) - 1; // the scanner answers itself
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["wall_s"] = wall;
        state.counters["lower_bound_s"] = std::ceil(silent / double(MaxThreads)) * SilentEchoSeconds;
        state.counters["found"] = found;
        state.counters["peak_threads"] = static_cast<double>(peak);
        // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
        state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
    }
}

// One iteration only, since a single scan already takes several seconds.
BENCHMARK(BM_ProbeSubnet)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
