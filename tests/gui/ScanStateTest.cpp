// The scan queue and the probe-thread tracker that shutdown relies on.
#include "base/MainThread.h"
#include "base/Thread.h"
#include "gui/CustomQueue.h"
#include "gui/ProbeTracker.h"
#include "tests/support/TestEventLoop.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// A probe stand-in: runs until released (or told to stop), frees itself.
class TGateThread final : public TThread {
public:
    explicit TGateThread(std::atomic<bool>& gate) : Gate_(gate) { SetFreeOnTerminate(true); }

protected:
    void Execute() override
    {
        while (!Gate_.load() && !Terminated())
            std::this_thread::sleep_for(2ms);
    }

private:
    std::atomic<bool>& Gate_;
};

} // namespace

class TScanStateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::BecomeMainThread(); }
    void queueRemembersWhatWasQueued();
    void trackerReportsUntilDetached();
    void trackerWaitGivesUp();
};

void TScanStateTest::queueRemembersWhatWasQueued()
{
    TCustomQueue queue;
    queue.Enqueue(StrToIPAddr("192.168.1.1"));
    queue.Enqueue(StrToIPAddr("192.168.1.2"));
    QCOMPARE(queue.Dequeue(), StrToIPAddr("192.168.1.1"));
    // Dequeued and probed, still "seen".
    QVERIFY(queue.Contains(StrToIPAddr("192.168.1.1")));
    QVERIFY(queue.Contains(StrToIPAddr("192.168.1.2")));
    QVERIFY(!queue.Contains(StrToIPAddr("192.168.1.3")));
    QCOMPARE(queue.Dequeue(), StrToIPAddr("192.168.1.2"));
    QVERIFY(queue.IsEmpty());
    // Still seen once the queue has run dry: the scan's last probes may still run.
    QVERIFY(queue.Contains(StrToIPAddr("192.168.1.1")));
    queue.Enqueue(StrToIPAddr("fc00::1"));
    queue.Enqueue(StrToIPAddr("10.0.0.1"));
    queue.Clear();
    QVERIFY(queue.IsEmpty());
    QVERIFY(!queue.Contains(StrToIPAddr("fc00::1")));
    QVERIFY(!queue.Contains(StrToIPAddr("192.168.1.1")));
}

void TScanStateTest::trackerReportsUntilDetached()
{
    TProbeTracker tracker;
    std::atomic<bool> gates[3] = {false, false, false};
    int reported = 0;
    for (auto& gate : gates) {
        auto* thread = new TGateThread(gate);
        tracker.Attach(*thread, [&](TThread&) { ++reported; });
        thread->Start();
    }
    QCOMPARE(tracker.Running(), 3);
    gates[0] = true;
    QVERIFY(test::PumpUntil([&] { return tracker.Running() == 2; }, 5s));
    QCOMPARE(reported, 1);
    // Shutdown: results are no longer reported, the threads still end and are counted.
    tracker.DetachAll();
    gates[1] = true;
    gates[2] = true;
    QVERIFY(tracker.WaitAll(5s));
    QCOMPARE(reported, 1);
    QCOMPARE(tracker.Running(), 0);
    // A thread that never started does not hold shutdown up.
    std::atomic<bool> never{false};
    auto* idle = new TGateThread(never);
    tracker.Attach(*idle, nullptr);
    tracker.Abandon(*idle);
    delete idle;
    QVERIFY(tracker.WaitAll(0ms));
}

void TScanStateTest::trackerWaitGivesUp()
{
    TProbeTracker tracker;
    std::atomic<bool> gate{false};
    auto* thread = new TGateThread(gate);
    tracker.Attach(*thread, nullptr);
    thread->Start();
    QVERIFY(!tracker.WaitAll(50ms));
    gate = true;
    QVERIFY(tracker.WaitAll(5s));
}

QTEST_GUILESS_MAIN(TScanStateTest)
#include "ScanStateTest.moc"
