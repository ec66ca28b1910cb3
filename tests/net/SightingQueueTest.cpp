#include "net/SightingQueue.h"

#include "tests/support/TestEventLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

struct TReceived {
    TIPAddr IP;
    THWAddr MAC;
    TSightingSource Source;
};

THWAddr NumberedMac(int n)
{
    return THWAddr{{0x00, 0x16, 0x3e, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
}

TIPAddr NumberedIP(int n)
{
    return MakeIPv4Addr(htonl(0x0a000000u + static_cast<std::uint32_t>(n)));
}

class SightingQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        BecomeMainThread();
        while (CheckSynchronize()) { // nothing of an earlier case
        }
    }

    std::shared_ptr<TSightingQueue> NewQueue(std::size_t limit)
    {
        return TSightingQueue::New(
            [this](const TIPAddr& ip, const THWAddr& mac, TSightingSource source) {
                if (mac == NumberedMac(666))
                    throw std::runtime_error("receiver failed");
                Received.push_back({ip, mac, source});
            },
            limit);
    }

    void Serve()
    {
        while (CheckSynchronize()) {
        }
    }

    std::vector<TReceived> Received;
};

} // namespace

// The poster never waits for the user-interface thread: while that thread is
// held, a listener posts a burst and goes on; once it is free, every sighting
// arrives once, in the order posted.
TEST_F(SightingQueue, PostingNeverWaitsForTheHeldWindowAndEverySightingArrivesOnceFree)
{
    constexpr int Burst = 500;
    auto queue = NewQueue(1000);
    std::atomic<bool> posted{false};
    std::thread listener([&] {
        for (int i = 0; i < Burst; ++i)
            queue->Post(NumberedIP(i), NumberedMac(i), TSightingSource::DhcpRequest);
        posted = true;
    });
    // This (the user-interface) thread serves nothing meanwhile.
    const auto start = std::chrono::steady_clock::now();
    while (!posted && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(posted.load()) << "the listener waited for the user-interface thread";
    listener.join();
    EXPECT_TRUE(Received.empty());
    EXPECT_EQ(queue->Waiting(), static_cast<std::size_t>(Burst));

    Serve();
    ASSERT_EQ(Received.size(), static_cast<std::size_t>(Burst));
    for (int i = 0; i < Burst; ++i) {
        EXPECT_EQ(Received[i].IP, NumberedIP(i));
        EXPECT_EQ(Received[i].MAC, NumberedMac(i));
    }
    EXPECT_EQ(queue->Waiting(), 0u);
}

// A sighting equal to one still waiting is queued once; at most Limit wait, and
// the rest are counted as dropped; delivered ones make room again. A receiver
// that fails loses its own sighting only.
TEST_F(SightingQueue, WaitingSightingsAreBoundedAndKeptOnce)
{
    auto queue = NewQueue(3);
    EXPECT_TRUE(queue->Post(NumberedIP(1), NumberedMac(1), TSightingSource::DhcpRequest));
    EXPECT_FALSE(queue->Post(NumberedIP(1), NumberedMac(1), TSightingSource::DhcpRequest));
    // Another source, address or MAC is another sighting.
    EXPECT_TRUE(queue->Post(NumberedIP(1), NumberedMac(1), TSightingSource::NeighbourTable));
    EXPECT_TRUE(queue->Post(NumberedIP(2), NumberedMac(666), TSightingSource::DhcpRequest));
    EXPECT_FALSE(queue->Post(NumberedIP(3), NumberedMac(3), TSightingSource::DhcpRequest));
    EXPECT_EQ(queue->Dropped(), 1u);

    Serve();
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[0].Source, TSightingSource::DhcpRequest);
    EXPECT_EQ(Received[1].Source, TSightingSource::NeighbourTable);
    // Once delivered, the same sighting is news again.
    EXPECT_TRUE(queue->Post(NumberedIP(1), NumberedMac(1), TSightingSource::DhcpRequest));
    EXPECT_TRUE(queue->Post(NumberedIP(3), NumberedMac(3), TSightingSource::DhcpRequest));
    Serve();
    EXPECT_EQ(Received.size(), 4u);
}

// Flush delivers what waits at once, and the queued turns then find nothing;
// after Close nothing is delivered or taken, and the queue outlives its owner
// for as long as turns hold it.
TEST_F(SightingQueue, FlushDeliversAtOnceAndCloseDropsTheRest)
{
    auto queue = NewQueue(10);
    queue->Post(NumberedIP(1), NumberedMac(1), TSightingSource::DhcpRequest);
    queue->Post(NumberedIP(2), NumberedMac(2), TSightingSource::DhcpRequest);
    queue->Flush();
    EXPECT_EQ(Received.size(), 2u);
    Serve();
    EXPECT_EQ(Received.size(), 2u);

    queue->Post(NumberedIP(3), NumberedMac(3), TSightingSource::DhcpRequest);
    queue->Close();
    EXPECT_FALSE(queue->Post(NumberedIP(4), NumberedMac(4), TSightingSource::DhcpRequest));
    queue.reset(); // the queued turn still holds it
    Serve();
    EXPECT_EQ(Received.size(), 2u);
}
