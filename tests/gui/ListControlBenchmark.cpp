// How the program's list control copes with a /16 scan: 65,024 rows appended
// one by one into a sorted list, a re-sort by another column, a filter.
#include "gui/LazVirtualStringTree.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace corvane;

namespace {

// 65,024 is 256 × 254: the third octet i / 254 runs 0 to 255 and the fourth i % 254 + 1 runs 1 to
// 254, so each row gets its own address, the last being 10.0.255.254.
constexpr int Rows = 65024;

struct TRow final : TNodeObject {
    QString Cells[3];
};

// The list is sorted ascending by the address column before any row arrives, so every append has
// to find its sorted place. OnFreeNode deletes each row, which makes the list the owner of every
// TRow handed to AddNode.
std::unique_ptr<TLazVirtualStringTree> NewList()
{
    auto list = std::make_unique<TLazVirtualStringTree>();
    for (const char* title : {"IP address", "Ping time", "Name"})
        list->AddColumn(title, 100);
    list->OnGetText = [](TNodeObject* node, int column) { return static_cast<TRow*>(node)->Cells[column]; };
    list->OnFreeNode = [](TNodeObject* node) { delete node; };
    list->SetOptions(tfSortableHeader | tfCopyMenu | tfSaveMenu | tfShowHeader);
    list->SetSort(0, Qt::AscendingOrder);
    return list;
}

// Rows reach the list as probes report: `batch` of them per pass of the event loop.
void Fill(TLazVirtualStringTree& list, int batch = Rows)
{
    for (int i = 0; i < Rows; ++i) {
        // With the default batch equal to Rows this runs only at i = 0, before any row exists, so
        // all rows go in one batch; with 128 it runs 508 times.
        if (i % batch == 0)
            QCoreApplication::processEvents(); // the queued batch insert runs
        auto* row = new TRow;
        row->Cells[0] = QString("10.0.%1.%2").arg(i / 254).arg(i % 254 + 1);
        row->Cells[1] = QString("%1 ms").arg(i % 97);
        // Multiplying by 7919 modulo Rows scatters the names, so sorting by the name column gives
        // an order unlike the order of insertion.
        row->Cells[2] = QString("device-%1").arg(i * 7919 % Rows);
        list.AddNode(row);
    }
    benchmark::DoNotOptimize(list.VisibleNodes().size()); // inserts the batch
}

void AppendSorted(benchmark::State& state)
{
    for (auto _ : state) {
        auto list = NewList();
        Fill(*list);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(AppendSorted)->Unit(benchmark::kMillisecond);

void AppendSortedInSmallBatches(benchmark::State& state)
{
    for (auto _ : state) {
        auto list = NewList();
        Fill(*list, static_cast<int>(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(AppendSortedInSmallBatches)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

void ResortByAnotherColumn(benchmark::State& state)
{
    auto list = NewList();
    Fill(*list);
    int column = 1;
    for (auto _ : state) {
        list->SetSort(column, Qt::AscendingOrder);
        // Alternating between columns 1 and 2 makes every pass sort by a column other than the one
        // the list is sorted by.
        column = column == 1 ? 2 : 1;
    }
}
BENCHMARK(ResortByAnotherColumn)->Unit(benchmark::kMillisecond);

void FilterByText(benchmark::State& state)
{
    auto list = NewList();
    Fill(*list);
    bool on = true;
    for (auto _ : state) {
        // Odd passes set a filter and even ones clear it, so the timing covers both hiding rows
        // and showing all of them again.
        list->FilterByText(on ? QString("device-12") : QString());
        on = !on;
    }
}
BENCHMARK(FilterByText)->Unit(benchmark::kMillisecond);

} // namespace

// setenv with overwrite 0 keeps a platform the caller already chose. The QApplication must exist
// before NewList creates any widget.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
