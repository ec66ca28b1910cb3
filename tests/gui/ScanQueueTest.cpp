// The scan queue against a model that queues every address one by one.
#include <QTest>

// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "gui/CustomQueue.h"

#include <malloc.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#endif

using namespace corvane;

namespace {

std::uint32_t Host(const char* text)
{
    return IPv4ToHostOrder(StrToIPv4(text));
}

TIPAddr Ip(const char* text)
{
    return StrToIPAddr(text);
}

// One step of a queue script: a single address ("a"), one ahead of the others
// ("f"), a range ("r") or a dequeue ("d").
struct TStep {
    char Kind;
    const char* First;
    const char* Last = nullptr;
};

// The naive queue the range entries stand in for: every address queued one by
// one through the host filter, a seen-list kept until the queue is cleared
// (also when it runs dry: the scan's last probes may still be running).
struct TModel {
    std::deque<TIPAddr> Items;
    std::vector<TIPAddr> Seen;
    std::size_t FirstCount = 0; // Items' leading entries that were added ahead
    void Add(const TIPAddr& a)
    {
        Items.push_back(a);
        Seen.push_back(a);
    }
    void AddFirst(const TIPAddr& a)
    {
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(FirstCount++), a);
        Seen.push_back(a);
    }
    TIPAddr Take()
    {
        const TIPAddr a = Items.front();
        Items.pop_front();
        if (FirstCount > 0)
            --FirstCount;
        return a;
    }
    bool Contains(const TIPAddr& a) const
    {
        for (const TIPAddr& s : Seen)
            if (s == a)
                return true;
        return false;
    }
};

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

class TScanQueueTest : public QObject {
    Q_OBJECT
private slots:
    void hostCount_data();
    void hostCount();
    void matchesOneByOneQueue_data();
    void matchesOneByOneQueue();
    void wideRangeCostsConstantMemory();
};

void TScanQueueTest::hostCount_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<qulonglong>("count");
    QTest::newRow("/24") << "192.168.1.0" << "192.168.1.255" << 254ull;
    QTest::newRow("/16") << "10.1.0.0" << "10.1.255.255" << 65024ull;
    QTest::newRow("/8") << "10.0.0.0" << "10.255.255.255" << 16646144ull;
    QTest::newRow("unaligned") << "10.0.0.250" << "10.0.2.3" << 5ull + 254 + 3;
    QTest::newRow("network only") << "10.0.1.0" << "10.0.1.0" << 0ull;
    QTest::newRow("broadcast to network") << "10.0.0.255" << "10.0.1.0" << 0ull;
    QTest::newRow("one") << "10.0.1.7" << "10.0.1.7" << 1ull;
    QTest::newRow("reversed") << "10.0.1.9" << "10.0.1.1" << 0ull;
    QTest::newRow("everything") << "0.0.0.0" << "255.255.255.255" << 4261412864ull;
}

void TScanQueueTest::hostCount()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(qulonglong, count);
    QCOMPARE(TCustomQueue::HostCount(Host(qPrintable(first)), Host(qPrintable(last))), count);
    TCustomQueue queue;
    queue.EnqueueRange(Host(qPrintable(first)), Host(qPrintable(last)));
    QCOMPARE(queue.Count(), count);
    QCOMPARE(queue.IsEmpty(), count == 0);
}

void TScanQueueTest::matchesOneByOneQueue_data()
{
    QTest::addColumn<std::vector<TStep>>("script");
    QTest::addColumn<QStringList>("probes"); // addresses Contains is asked about after every step
    const QStringList probes{"10.0.0.250", "10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1", "10.0.2.3",
                             "10.0.2.4",   "10.9.9.9",   "fc00::1",    "255.255.255.254"};
    QTest::newRow("range across two boundaries")
        << std::vector<TStep>{{'r', "10.0.0.250", "10.0.2.3"}} << probes;
    QTest::newRow("singles and ranges keep FIFO order")
        << std::vector<TStep>{{'a', "10.9.9.9"}, {'r', "10.0.0.253", "10.0.1.2"}, {'a', "fc00::1"},
                              {'r', "10.0.1.1", "10.0.1.1"}, {'d', ""}, {'d', ""}, {'a', "10.0.2.4"}}
        << probes;
    QTest::newRow("refilled after running dry")
        << std::vector<TStep>{{'r', "10.0.0.254", "10.0.1.1"}, {'d', ""}, {'d', ""}, {'r', "10.0.2.3", "10.0.2.4"}}
        << probes;
    QTest::newRow("top of the address space")
        << std::vector<TStep>{{'r', "255.255.255.250", "255.255.255.255"}} << probes;
    QTest::newRow("addresses ahead pass ranges and singles, in their own order")
        << std::vector<TStep>{{'r', "10.0.0.250", "10.0.1.2"}, {'a', "10.9.9.9"}, {'d', ""}, {'f', "10.0.2.4"},
                              {'f', "fc00::1"}, {'d', ""}, {'f', "10.0.2.3"}, {'a', "255.255.255.254"}}
        << probes;
    QTest::newRow("empty ranges add nothing")
        << std::vector<TStep>{{'r', "10.0.1.0", "10.0.1.0"}, {'r', "10.0.2.9", "10.0.2.1"}, {'a', "10.0.1.1"}}
        << probes;
}

void TScanQueueTest::matchesOneByOneQueue()
{
    QFETCH(std::vector<TStep>, script);
    QFETCH(QStringList, probes);
    TCustomQueue queue;
    TModel model;
    const auto compareSeen = [&](const std::string& when) {
        for (const QString& p : probes)
            QVERIFY2(queue.Contains(Ip(qPrintable(p))) == model.Contains(Ip(qPrintable(p))),
                     qPrintable(QString::fromStdString(when) + ": Contains(" + p + ")"));
        QCOMPARE(queue.Count(), model.Items.size());
    };
    for (const TStep& step : script) {
        if (step.Kind == 'a') {
            queue.Enqueue(Ip(step.First));
            model.Add(Ip(step.First));
        } else if (step.Kind == 'f') {
            queue.EnqueueFirst(Ip(step.First));
            model.AddFirst(Ip(step.First));
        } else if (step.Kind == 'r') {
            queue.EnqueueRange(Host(step.First), Host(step.Last));
            for (std::uint64_t h = Host(step.First); h <= Host(step.Last); ++h)
                if ((h & 0xFF) != 0 && (h & 0xFF) != 0xFF)
                    model.Add(MakeIPv4Addr(NetToHost32(static_cast<std::uint32_t>(h))));
        } else {
            QCOMPARE(queue.Dequeue(), model.Take());
        }
        compareSeen(std::string("after step ") + step.Kind + " " + step.First);
    }
    // Drain: the same addresses in the same order, the seen-set following the model.
    while (!model.Items.empty()) {
        QVERIFY(!queue.IsEmpty());
        const TIPAddr expected = model.Take();
        QCOMPARE(queue.Dequeue().ToString(), expected.ToString());
        compareSeen("draining after " + expected.ToString());
    }
    QVERIFY(queue.IsEmpty());
    queue.Clear();
    QCOMPARE(queue.SeenEntries(), std::size_t{0});
    for (const QString& p : probes)
        QVERIFY(!queue.Contains(Ip(qPrintable(p))));
}

void TScanQueueTest::wideRangeCostsConstantMemory()
{
    TCustomQueue queue;
    queue.Enqueue(Ip("192.168.5.5")); // the entry lists exist before measuring
    const std::size_t before = HeapInUse();
    queue.EnqueueRange(Host("10.0.0.0"), Host("10.255.255.255"));
    const std::size_t after = HeapInUse();
    // Held one by one, 16.6 million addresses would take hundreds of megabytes.
    QVERIFY2(after - before < 4096, qPrintable(QString::number(after - before) + " bytes for a /8"));
    QCOMPARE(queue.SeenEntries(), std::size_t{2});
    QCOMPARE(queue.Count(), 16646144ull + 1);
    QVERIFY(queue.Contains(Ip("10.255.255.254")));
    QVERIFY(queue.Contains(Ip("10.128.0.1")));
    QVERIFY(!queue.Contains(Ip("10.128.0.0")));
    QCOMPARE(queue.Dequeue(), Ip("192.168.5.5"));
    QCOMPARE(queue.Dequeue(), Ip("10.0.0.1"));
    // Probed addresses stay seen until the queue is cleared.
    QVERIFY(queue.Contains(Ip("192.168.5.5")));
    for (int i = 0; i < 300; ++i)
        queue.Dequeue();
    QCOMPARE(queue.Dequeue(), Ip("10.0.1.48")); // 1 + 300 + 1 dequeued: .2-.254 then .1-.48 of the next
    queue.Clear();
    QVERIFY(queue.IsEmpty());
    QVERIFY(!queue.Contains(Ip("10.0.0.1")));
}

QTEST_GUILESS_MAIN(TScanQueueTest)
#include "ScanQueueTest.moc"
