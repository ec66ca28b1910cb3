// The device store's start-up load and the database writes of one probe
// result, which the scan runs on the user-interface thread.
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/DeviceItem.h"

#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <memory>

using namespace corvane;

namespace {

THWAddr NumberedMac(std::uint32_t n)
{
    return THWAddr{{0x02, 0x00, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
}

// A fresh database file on disk, made the process-wide one.
class TBenchDb {
public:
    explicit TBenchDb(std::uint32_t devices)
    {
        OpenDatabase(Dir_ / "Corvane.DB");
        TDatabase& db = Database();
        TSQLiteDB::TTransactionScope transaction(db);
        for (std::uint32_t n = 0; n < devices; ++n) {
            TDeviceItem item(NumberedMac(n));
            item.Info = "device number " + std::to_string(n);
            item.Known = n % 3 == 0;
            db.SaveDevice(item);
        }
        transaction.Commit();
    }
    ~TBenchDb()
    {
        ReleaseDeviceList();
        ReleaseDatabase();
    }

private:
    test::TTempDir Dir_;
};

void BM_LoadDeviceStore(benchmark::State& state)
{
    TBenchDb file(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseDeviceList();
        state.ResumeTiming();
        DeviceList().LoadFromDatabase();
    }
    if (DeviceList().Count() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("not every device loaded");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDeviceStore)->Arg(100000)->Unit(benchmark::kMillisecond);

// One probe result as the scan stores it (RecordSighting: the device's row and
// its activity row in one transaction) on a file on disk (wall time: the
// disk's flushes are most of it). Arg 0: a device seen for the first time (two
// new rows); 1: a device seen again within the hour (its LAST_SEEN updated;
// the activity row of the hour exists already).
void BM_ProbeResultWrites(benchmark::State& state)
{
    TBenchDb file(1000);
    TDatabase& db = Database();
    const bool again = state.range(0) == 1;
    TDeviceItem seen(NumberedMac(1));
    db.RecordSighting(seen, TIPAddr());
    std::uint32_t n = 1000;
    double seconds = 0;
    for (auto _ : state) {
        TDeviceItem item(again ? seen : TDeviceItem(NumberedMac(n++)));
        item.LastSeen += ++seconds / 86400; // a new time at every scan, as the scan sets it
        db.RecordSighting(item, TIPAddr());
    }
}
BENCHMARK(BM_ProbeResultWrites)->ArgName("seen_again")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same pair as two commits of their own, for comparison: twice the flushes.
void BM_ProbeResultWritesAsTwoCommits(benchmark::State& state)
{
    TBenchDb file(1000);
    TDatabase& db = Database();
    std::uint32_t n = 1000;
    for (auto _ : state) {
        TDeviceItem item(NumberedMac(n++));
        db.SaveDevice(item);
        db.AddActivity(item.HWAddr, TIPAddr());
    }
}
BENCHMARK(BM_ProbeResultWritesAsTwoCommits)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The page check at start-up (PRAGMA quick_check) of a file of Arg 0 devices
// with Arg 1 activity rows each, the file in the system's cache; and the
// whole opening the user waits for, the check and the first write included.
class TCheckedFile {
public:
    TCheckedFile(std::uint32_t devices, int activityRows) : Path_(Dir_ / "Corvane.DB")
    {
        auto db = TDatabase::Open(Path_);
        TSQLiteDB::TTransactionScope transaction(*db);
        for (std::uint32_t n = 0; n < devices; ++n) {
            TDeviceItem item(NumberedMac(n));
            item.Info = "device number " + std::to_string(n);
            db->SaveDevice(item);
        }
        db->Exec("INSERT INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) SELECT HWADDR, '2024-03-01', H, '192.168.1.10' "
                 "FROM DEVICE, (WITH RECURSIVE N(H) AS (SELECT 0 UNION ALL SELECT H + 1 FROM N WHERE H + 1 < " +
                 std::to_string(activityRows) + ") SELECT H FROM N)");
        transaction.Commit();
    }
    const std::string& Path() const { return Path_; }

private:
    test::TTempDir Dir_;
    std::string Path_;
};

void BM_PageCheck(benchmark::State& state)
{
    TCheckedFile file(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
    auto db = TDatabase::Open(file.Path());
    for (auto _ : state) {
        db->GetTable("PRAGMA quick_check");
        if (db->GetTableValue(1) != "ok")
            state.SkipWithError("the check failed");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file.Path())) / 1e6;
}
BENCHMARK(BM_PageCheck)->ArgNames({"devices", "activity_rows"})->Args({100000, 1})->Args({100000, 24})->Unit(benchmark::kMillisecond);

void BM_OpenCheckedFile(benchmark::State& state)
{
    TCheckedFile file(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto db = TDatabase::Open(file.Path());
        if (db->IsFallback())
            state.SkipWithError(db->FallbackReason().c_str());
    }
}
BENCHMARK(BM_OpenCheckedFile)->ArgNames({"devices", "activity_rows"})->Args({100000, 1})->Args({100000, 24})->UseRealTime()->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
