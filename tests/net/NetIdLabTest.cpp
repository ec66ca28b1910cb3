// Probe threads and the process-wide identification service, against a real
// peer in a lab of network namespaces. The identification server runs inside
// the lab too, on its loopback.
#include "net/NetId.h"
#include "net/WorkerThread.h"
#include "tests/net/NetIdTestServer.h"
#include "tests/support/NetLab.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;

TEST(NetIdLab, ProbeThreadsAskTheServiceWhenToldTo)
{
    test::TNetLab lab;
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("dev", 20);
    const TIPAddr address = StrToIPAddr(lab.PeerIP("dev"));
    const std::string mac = MACToHex(StrToMAC(lab.PeerMAC("dev")));

    // Started from this thread, which is in the lab's scanner namespace.
    test::TNetIdTestServer server;
    server.SetAnswer("demo", mac, 200, R"({"recognition":{"type":"Lab device","brand":"Acme"}})");
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "CORVANE_NETID_CLASSIFY_URL"})
        unsetenv(name);
    setenv("CORVANE_NETID_DEMO_URL", server.RecognitionUrl("main").c_str(), 1);
    setenv("CORVANE_NETID_CAFILE", server.CaFile().c_str(), 1);
    test::TTempDir dir;
    CreateNetIdService(dir / "Corvane.DBM");

    const auto probe = [&](bool identify) {
        TWorkerThread worker(address, identify);
        worker.Start();
        worker.WaitFor();
        EXPECT_EQ(worker.Found & TWorkerThread::FoundMAC, TWorkerThread::FoundMAC);
        return worker.DeviceId;
    };
    EXPECT_EQ(probe(false), nullptr);
    EXPECT_TRUE(server.Requests(mac).empty());

    const std::shared_ptr<TDeviceId> id = probe(true);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(JoinNameParts(*id), "Acme");
    EXPECT_EQ(id->Kind, "Lab device");
    EXPECT_EQ(id->DataSource, TDataSource::dsDemo);
    auto requests = server.Requests(mac);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], test::TNetIdTestServer::RecognitionPath);

    // Once the service is gone, probes still end normally, without an identification.
    FreeNetIdService();
    EXPECT_EQ(probe(true), nullptr);
    EXPECT_EQ(server.Requests(mac).size(), 1u);

    // An address whose path the server does not serve (404) identifies nothing.
    setenv("CORVANE_NETID_DEMO_URL", (server.Url("main") + "/elsewhere").c_str(), 1);
    CreateNetIdService(dir / "Other.DBM");
    EXPECT_EQ(probe(true), nullptr);
    FreeNetIdService();
    requests = server.Requests(mac);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["path"], "/elsewhere");
    unsetenv("CORVANE_NETID_DEMO_URL");
    unsetenv("CORVANE_NETID_CAFILE");
}
