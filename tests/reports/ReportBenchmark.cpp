/*
 * Measures how fast each report format writes a large device list to memory. LargeTable builds
 * 100,000 seven-column rows once and keeps them in a function-local static. WriteLargeTable is
 * called before timing starts, so building the table is not measured. In each iteration
 * WriteLargeTable makes a fresh writer for its format and drives it through WriteReport. Each
 * BENCHMARK_CAPTURE line registers one format, and the counters report bytes per second, rows per
 * second and the size of one file.
 */
#include "reports/ReportWriterFactory.h"
#include "tests/reports/ReportDriver.h"

#include <benchmark/benchmark.h>

#include <sstream>

using namespace corvane;

namespace {

// A list of 100,000 devices with 7 columns, as the main window shows them.
const test::TReportTable& LargeTable()
{
    // The lambda runs only on the first call, so every benchmark reuses the same table.
    static const test::TReportTable table = [] {
        test::TReportTable t;
        t.Caption = "Corvane";
        t.Captions = {"IP address", "MAC address", "Name", "Vendor", "Ping", "Last Seen", "Comment"};
        for (int i = 0; i < 100000; ++i) {
            const std::string n = std::to_string(i);
            // The address is built from the bits of i. For i = 70000 the octets are 70000 >> 16 =
            // 1, (70000 >> 8) & 255 = 17 and 70000 & 255 = 112, giving 10.1.17.112. The MAC parts
            // 10 + i % 89 and 10 + i % 71 always have two digits. Every third row has an empty
            // comment. The other cells hold quotes, ampersands, angle brackets and non-ASCII text,
            // so the writers' escaping is part of the measured work.
            t.Rows.push_back({"10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                  std::to_string(i & 255),
                              "00-1A-2B-" + std::to_string(10 + i % 89) + "-" + std::to_string(10 + i % 71) + "-4F",
                              "host-" + n + ".lan", "Zyxel Communications & Co. «Öffentlich»", std::to_string(i % 250),
                              "2026-12-13 10:" + std::to_string(10 + i % 50) + ":00",
                              i % 3 == 0 ? "" : "printer \"upstairs\", room <" + n + ">"});
        }
        return t;
    }();
    return table;
}

void WriteLargeTable(benchmark::State& state, EReportFormat format)
{
    const test::TReportTable& table = LargeTable();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh stream per iteration means the size measured is that of one file, not a growing
        // total.
        std::ostringstream stream;
        {
            // The writer is destroyed at the end of this scope, before the stream is read, so the
            // size includes anything written up to its destruction.
            const auto writer = CreateReportWriter(format, stream);
            test::WriteReport(*writer, table);
        }
        // Only the last iteration's size is kept. DoNotOptimize stops the compiler from discarding
        // the writing as unused work.
        bytes = stream.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    // The byte total is one file's size times the iteration count, which is right only if every
    // iteration writes the same output.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    // kIsRate divides the row total by the elapsed time, giving rows per second.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.Rows.size() * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    // Decimal megabytes of a single file.
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

}

// Each capture registers WriteLargeTable under the given tag with that format, reported in
// milliseconds.
BENCHMARK_CAPTURE(WriteLargeTable, txt, EReportFormat::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteLargeTable, csv, EReportFormat::CSV)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteLargeTable, html, EReportFormat::HTML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteLargeTable, xml, EReportFormat::XML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteLargeTable, json, EReportFormat::JSON)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
