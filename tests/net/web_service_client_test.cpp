/*
 * Sends requests to a local HTTP server and checks which addresses are asked for, which XML
 * elements come out of the replies and what is logged. Workers fetch the replies, WaitForRequests
 * waits for them, and TakeResponses then parses the replies on the calling thread, where the
 * Recorder notes the elements. A client's replies are parsed inside one open "Root" element, so an
 * error in one also fails those after it until SetBaseUrl starts again. The last two tests use the
 * parser and the attribute lookup without a server.
 */
#include "net/web_service_client.h"

#include "app/engine.h"
#include "tests/local_http_server.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII texts compared here.
std::string Narrow(const qzSharedString& text) {
    std::string out;
    for (char16_t ch : text.View()) {
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

qzSharedString Wide(const std::string& text) {
    return qzSharedString::FromNarrow(text.c_str());
}

// Records every element as "+Name" (with "Name" and "Time" attributes when present) and "-Name".
class Recorder : public qzWebServiceClient {
public:
    void OnElementStart(const qzSharedString& name, const char** attributes) override {
        std::string event = "+" + Narrow(name);
        // The lookup ignores case, so NAME="Bob" is found as well. A missing attribute gives the
        // empty fallback, so the event looks the same as for an empty one.
        const qzSharedString user = GetXmlAttribute(attributes, "name", qzSharedString());
        if (!user.IsEmpty()) {
            event += " " + Narrow(user);
        }
        events.push_back(event);
    }
    void OnElementEnd(const qzSharedString& name) override { events.push_back("-" + Narrow(name)); }

    std::vector<std::string> events;
};

class WebServiceClient : public ::testing::Test {
protected:
    void Start(Recorder& client) {
        client.SetBaseUrl(Wide(server_.BaseUrl()));
        client.events.clear();  // the opening "Root"
    }
    // A failed ASSERT leaves only this helper, so after a timeout the replies are not taken and
    // the calling test continues with its own checks.
    void Settle(Recorder& client) {
        ASSERT_TRUE(client.WaitForRequests(5000));
        client.TakeResponses(0.0f);
    }
    bool Logged(const LogCapture& log, const std::string& part) {
        return std::any_of(log.Lines().begin(), log.Lines().end(), [&](const std::u16string& l) {
            return Narrow(qzSharedString::FromWide(l.data(), int32_t(l.size()))).find(part) !=
                   std::string::npos;
        });
    }

    LocalHttpServer server_;
};

TEST_F(WebServiceClient, JoinsBaseAddressPathAndQueryAsTheyAre) {
    server_.Answer("/Scores.php", "<Done/>");
    Recorder client;
    Start(client);
    LogCapture log;
    client.Request(u"/Scores.php", u"?Name=QQA=&Time=5");
    // The parts are joined without a separator, so this asks for "/Add.phpScore=7", a path the
    // server has no answer for.
    client.Request(u"/Add.php", u"Score=7");
    client.RequestF(u"/Scores.php", "?Name=%ls&Time=%d", u"Zed", 61250);
    Settle(client);
    std::vector<std::string> targets = server_.Targets();
    // The requests may reach the server in any order, so the targets are sorted before they are
    // compared.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/Add.phpScore=7", "/Scores.php?Name=QQA=&Time=5",
                                                 "/Scores.php?Name=Zed&Time=61250"}));
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "+Done"), 2);
    // The path without a "?" is a different script: a 404, reported once, without the query.
    EXPECT_EQ(log.Count(u"^1" + std::u16string(Wide(server_.BaseUrl()).View()) +
                        u"/Add.php could not be fetched: HTTP status 404"),
              1u);
    EXPECT_FALSE(Logged(log, "Score=7"));
    EXPECT_FALSE(Logged(log, "Zed"));
    EXPECT_FALSE(Logged(log, "Name="));
}

TEST_F(WebServiceClient, TwoRepliesAreParsedInOneStepAndTheQueueEmpties) {
    server_.Answer("/one", "<A/>");
    server_.Answer("/two", "<B></B>");
    Recorder client;
    Start(client);
    client.Request(u"/one", u"");
    client.Request(u"/two", u"");
    ASSERT_TRUE(client.WaitForRequests(5000));
    EXPECT_TRUE(client.events.empty());  // nothing before the main thread's step
    client.TakeResponses(0.016f);
    // Each element gives a start and an end. Either reply may be parsed first, so the test
    // searches for the names instead of comparing the whole list.
    ASSERT_EQ(client.events.size(), 4u);
    EXPECT_NE(std::find(client.events.begin(), client.events.end(), "+A"), client.events.end());
    EXPECT_NE(std::find(client.events.begin(), client.events.end(), "+B"), client.events.end());
    client.events.clear();
    client.TakeResponses(0.016f);
    EXPECT_TRUE(client.events.empty());
}

TEST_F(WebServiceClient, EmptyBodyGivesNothingAndSiblingsGiveTwoPairs) {
    server_.Answer("/empty", "");
    server_.Answer("/pair", "<User Name=\"Ann\" Time=\"5\"/>\r\n<USER NAME=\"Bob\"/>");
    Recorder client;
    Start(client);
    LogCapture log;
    client.Request(u"/empty", u"");
    Settle(client);
    EXPECT_TRUE(client.events.empty());
    EXPECT_FALSE(Logged(log, "contains errors"));
    client.Request(u"/pair", u"");
    Settle(client);
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"+User Ann", "-User", "+USER Bob", "-USER"}));
}

TEST_F(WebServiceClient, ParseErrorLastsUntilTheBaseAddressIsSetAgain) {
    // A declaration may only begin a document: inside the open "Root" it is an error.
    server_.Answer("/bad", "<?xml version=\"1.0\"?><A/>");
    server_.Answer("/good", "<B/>");
    Recorder client;
    Start(client);
    LogCapture log;
    client.Request(u"/bad", u"");
    Settle(client);
    EXPECT_EQ(log.Count(u"<?xml version=\"1.0\"?><A/> contains errors"), 1u);
    // This reply is well formed, yet it fails too, because the parser is still in the error state
    // left by the first one.
    client.Request(u"/good", u"");
    Settle(client);
    EXPECT_EQ(log.Count(u"<B/> contains errors"), 1u);
    EXPECT_TRUE(client.events.empty());

    client.SetBaseUrl(Wide(server_.BaseUrl()));
    client.events.clear();
    client.Request(u"/good", u"");
    Settle(client);
    EXPECT_EQ(client.events, (std::vector<std::string>{"+B", "-B"}));
}

TEST_F(WebServiceClient, UnreachableServerIsReportedOnTheMainThread) {
    Recorder client;
    int closedPort = 0;
    {
        // Borrows a port from a server that is gone at the end of the block, so nothing answers
        // there.
        LocalHttpServer gone;
        closedPort = gone.Port();
    }
    client.SetBaseUrl(Wide("http://127.0.0.1:" + std::to_string(closedPort)));
    LogCapture log;
    client.Request(u"/List.php", u"?Email=someone@example.org");
    ASSERT_TRUE(client.WaitForRequests(15000));
    EXPECT_FALSE(Logged(log, "could not be fetched"));  // not from the worker
    client.TakeResponses(0.0f);
    EXPECT_TRUE(Logged(log, "/List.php could not be fetched: "));
    EXPECT_FALSE(Logged(log, "someone"));
}

TEST_F(WebServiceClient, OnlyHttpAddressesAreFetched) {
    Recorder client;
    // The path and query below are empty, so this address is requested as it stands. It must end
    // in a logged failure and produce no element.
    client.SetBaseUrl(u"file:///etc/hostname");
    client.events.clear();
    LogCapture log;
    client.Request(u"", u"");
    ASSERT_TRUE(client.WaitForRequests(5000));
    client.TakeResponses(0.0f);
    EXPECT_TRUE(client.events.empty());
    EXPECT_TRUE(Logged(log, "could not be fetched"));
}

TEST_F(WebServiceClient, JoinsTheFrameListAndDestructionWaitsForItsWorkers) {
    server_.Answer("/slow", "<A/>");
    // Created with new so that the test decides when it is destroyed and can look at the listener
    // list afterwards.
    auto* client = new Recorder;
    Start(*client);
    auto& listeners = g_Engine.frameListeners;
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), client), listeners.end());
    // No wait follows, so the client may be deleted while requests are still running.
    for (int i = 0; i < 4; ++i) {
        client->Request(u"/slow", u"");
    }
    delete client;  // the workers are stopped or finished before the client goes
    EXPECT_EQ(std::find(listeners.begin(), listeners.end(), static_cast<qzFrameListener*>(client)),
              listeners.end());
}

TEST(XmlStreamReader, AnEmptyChunkAfterAnErrorFailsTooUntilTheReset) {
    Recorder reader;
    reader.Reset();
    LogCapture log;
    EXPECT_TRUE(reader.Feed("", 0));
    // The end tag does not match the start tag, so the parser enters its error state, and even an
    // empty chunk fails until Reset.
    EXPECT_FALSE(reader.Feed("<A></B>", 7));
    EXPECT_FALSE(reader.Feed("", 0));
    // The log line starts with the chunk's own text, so this counts the failure of the empty
    // chunk, not that of "<A></B>".
    EXPECT_EQ(log.Count(u" contains errors"), 1u);
    reader.Reset();
    EXPECT_TRUE(reader.Feed("", 0));
    EXPECT_TRUE(reader.Feed("<A/>", 4));
}

TEST(XmlAttribute, FindsTheFirstMatchIgnoringCaseAndWidensEachByte) {
    // Names and values alternate, and a null ends the list. "Name" comes before "name", so its
    // value wins, with byte E9 widened to U+00E9. "Rank" has an empty value, which is returned as
    // it is; only a missing name or a null list gives the fallback.
    const char* attributes[] = {"Name", "\xE9t\xE9", "name", "second", "Rank", "", nullptr};
    EXPECT_EQ(GetXmlAttribute(attributes, "NAME", u"x").View(), u"\u00E9t\u00E9");
    EXPECT_EQ(GetXmlAttribute(attributes, "rank", u"x").View(), u"");
    EXPECT_EQ(GetXmlAttribute(attributes, "Score", u"none").View(), u"none");
    EXPECT_EQ(GetXmlAttribute(nullptr, "Score", u"none").View(), u"none");
}

}  // namespace
