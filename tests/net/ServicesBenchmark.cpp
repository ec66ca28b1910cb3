// Loading the vendor table and the language data, and vendor look-ups at the
// rate of list painting and sorting.
#include "base/Language.h"
#include "base/Resource.h"
#include "net/VendorDict.h"

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

void VendorTableLoad(benchmark::State& state)
{
    for (auto _ : state) {
        TVendorDict vendors;
        benchmark::DoNotOptimize(vendors.Count());
    }
}
BENCHMARK(VendorTableLoad)->Unit(benchmark::kMillisecond);

// What the user waits for at the first look-up of a run: the load and one probe.
void FirstVendorLookup(benchmark::State& state)
{
    const THWAddr mac{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    for (auto _ : state) {
        TVendorDict vendors;
        benchmark::DoNotOptimize(vendors.GetVendor(mac).size());
    }
}
BENCHMARK(FirstVendorLookup)->Unit(benchmark::kMillisecond);

// One million look-ups of random MACs: prefixes drawn from the table's own
// lines (hits) and at random (mostly misses), half each.
void MillionVendorLookups(benchmark::State& state)
{
    const TVendorDict& vendors = Vendors();
    const std::string_view table = *FindResource("OUI");
    std::vector<THWAddr> macs;
    macs.reserve(1000000);
    std::mt19937 random(42);
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (table[i] == '\n')
            lineStarts.push_back(i + 1);
    for (int i = 0; i < 1000000; ++i) {
        THWAddr mac;
        for (auto& b : mac.Bytes)
            b = static_cast<std::uint8_t>(random());
        if (i % 2 == 0) {
            const std::string_view line = table.substr(lineStarts[random() % lineStarts.size()], 8);
            for (int k = 0; k < 3; ++k)
                mac.Bytes[k] = static_cast<std::uint8_t>(std::stoul(std::string(line.substr(k * 3, 2)), nullptr, 16));
        }
        macs.push_back(mac);
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const THWAddr& mac : macs)
            found += vendors.GetVendor(mac).empty() ? 0 : 1;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(macs.size()));
}
BENCHMARK(MillionVendorLookups)->Unit(benchmark::kMillisecond);

void LanguageDataLoad(benchmark::State& state)
{
    if (!FindResource("LANGDATA")) {
        state.SkipWithError("no LANGDATA resource");
        return;
    }
    for (auto _ : state) {
        TLanguage lang;
        benchmark::DoNotOptimize(lang.LanguageName().size());
    }
}
BENCHMARK(LanguageDataLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
