// The online service connection against a fake service on 127.0.0.1: the frames it sends, the
// element stream it reads (split and joined chunks), a close by the peer, the shared log.
#include "foundation/log_file.h"
#include "net/online/service_connection.h"
#include "tests/log_capture.h"
#include "tests/net/online/service_test_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using service_test::FakeService;

class RecordingConnection : public qzServiceConnection {
public:
    RecordingConnection() : qzServiceConnection(u"TVL1") {}
    void OnElementStart(const qzSharedString& name, const char** attributes) override {
        starts.push_back(std::u16string(name.View()) + u"|" +
                         std::u16string(GetXmlAttribute(attributes, "Id", qzSharedString()).View()));
    }
    void OnElementEnd(const qzSharedString&) override {}
    void OnDisconnected(bool lost) override {
        ++disconnects;
        lostFlag = lost;
    }
    // Receives for a while: the loopback interface may take a moment.
    void Pump() {
        for (int i = 0; i < 40; ++i) {
            Receive(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<std::u16string> starts;
    int disconnects = 0;
    bool lostFlag = false;
};

class ServiceConnectionTest : public service_test::OnlineTest {};

TEST_F(ServiceConnectionTest, FramesCarryTagLengthDeclarationAndOneElement) {
    FakeService service;
    ASSERT_NE(service.port, 0);
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect(u"127.0.0.1", service.port));
    ASSERT_TRUE(service.Accept());

    connection.SendElement(u"Logout", qzSharedString());
    const std::string logout = service.ReadAvailable();
    const std::string expected = std::string("PRAV\x1E\0\0\0", 8) +
                                 "<?xml version=\"1.0\"?><Logout/>";
    EXPECT_EQ(logout, expected);
    EXPECT_EQ(logout.size(), 38u);

    // Values are escaped, so a typed text cannot close its attribute or add an element.
    qzServiceAttributes attributes;
    attributes.Add("UserName", qzSharedString(u"a\"/><Logout x=\"&<"));
    attributes.Add("MinPlayers", 2);
    connection.SendElement(u"SearchUsers", attributes.Text());
    const std::vector<std::string> frames = service.ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0],
              "<?xml version=\"1.0\"?><SearchUsers UserName=\"a&quot;/&gt;&lt;Logout "
              "x=&quot;&amp;&lt;\" MinPlayers=\"2\"/>");
}

TEST_F(ServiceConnectionTest, ElementsSplitOrJoinedAcrossChunksReachTheHandlersOnce) {
    FakeService service;
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect(u"127.0.0.1", service.port));
    ASSERT_TRUE(service.Accept());
    connection.starts.clear();  // the reader's own "Root"

    service.Write("<OnError Id=\"1");  // ends inside an attribute value
    connection.Pump();
    EXPECT_TRUE(connection.starts.empty());
    service.Write("2\"/>");
    connection.Pump();
    ASSERT_EQ(connection.starts.size(), 1u);
    EXPECT_EQ(connection.starts[0], u"OnError|12");

    service.Write("<Ping/><OnError Id=\"3\"/>");
    connection.Pump();
    ASSERT_EQ(connection.starts.size(), 3u);
    EXPECT_EQ(connection.starts[1], u"Ping|");
    EXPECT_EQ(connection.starts[2], u"OnError|3");
}

TEST_F(ServiceConnectionTest, APeerCloseDisconnectsOnceAndLeavesTheSocketClosed) {
    LogCapture log;
    FakeService service;
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect(u"127.0.0.1", service.port));
    ASSERT_TRUE(service.Accept());
    service.Write("<Ping/>");
    service.ClosePeer();
    connection.Pump();
    EXPECT_EQ(connection.disconnects, 1);
    EXPECT_TRUE(connection.lostFlag);
    EXPECT_FALSE(connection.IsConnected());
    connection.Receive(0.01f);
    EXPECT_EQ(connection.disconnects, 1);

    // A request on the closed connection is reported, not lost in silence.
    connection.SendElement(u"SignIn", qzSharedString());
    EXPECT_EQ(log.Count(u"TVL1: not connected to the online service, a request was not sent"), 1u);
}

TEST_F(ServiceConnectionTest, ConnectionFailureIsReportedAndEveryConnectionSharesOneLog) {
    LogCapture log;
    uint16_t unusedPort = 0;
    {
        FakeService gone;  // nothing listens at its port once it is gone
        unusedPort = gone.port;
    }
    RecordingConnection first;
    EXPECT_FALSE(first.Connect(u"127.0.0.1", unusedPort));
    EXPECT_EQ(log.Count(u"TVL1: Failed connecting to server"), 1u);
    EXPECT_FALSE(first.IsConnected());

    const qzLogFile* log1 = ServiceLog();
    RecordingConnection second;
    EXPECT_EQ(ServiceLog(), log1);
    // "Comm.log", or "TVLlog - <User>.log" when the process's first connection was a test build's.
    const std::string path(ServiceLogPath().NewNarrow().get());
    EXPECT_TRUE(path.find("Comm.log") != std::string::npos ||
                path.find("TVLlog - ") != std::string::npos)
        << path;
}

}  // namespace
