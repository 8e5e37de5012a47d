// The web-service client: HTTP GET requests on worker threads, replies parsed on the main
// thread by the client's XML reader (net/xml_stream_reader.h).
//
// A subclass supplies the two element handlers, sets its base address once and sends
// requests; the base address, the path and the query are joined as they are, with no "?" or
// "&" put in between (a query that needs one begins with it):
//
//     class qzScoreClient : public qzWebServiceClient { ...handlers... };
//     client.SetBaseUrl(u"http://127.0.0.1:8087");
//     client.RequestF(u"/Scores.php", "?Name=%ls&Time=%d", name.CStr(), 61250);
//
// Each request runs on a short-lived thread of its own; a reply body is queued under the
// client's lock. `TakeResponses` is the client's per-frame step: the client joins the
// engine's frame-update list when it is built (and leaves it when destroyed), and owners may
// call it directly too. It feeds the queued bodies, in the order the workers finished, into
// the reader as continuations of the one document `SetBaseUrl` opened, so the handlers run on
// the main thread, under the client's lock.
//
// Decisions:
// - A request that fails (no connection, a time-out, an HTTP status outside 200-299, a thread
//   that could not be started) is reported on the main thread: it is queued with the replies
//   and `TakeResponses` prints one console line "<address> could not be fetched: <reason>",
//   where the address is the base address and the path without any query (queries carry
//   names and e-mail addresses, which are never logged). No handler is called for it.
// - Requests use only http and https, connect within 10 s and finish within 30 s.
// - Destroying a client stops its running requests and waits for their threads, so a worker
//   never reaches a client that is gone.
// - A formatted query longer than the formatter's 4,096 characters is not sent (said once per
//   request on the console) rather than sent without its query.
// - `TakeResponses` called again from inside a handler returns at once: the reader is busy.
// - `EncodeQueryValue` percent-encodes a text's UTF-8 bytes for a query, so that typed text
//   cannot add or change a parameter.
// - Element names are compared with `WideEqualsAsciiNoCase` (menu/menu_messages.h).
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/lock.h"
#include "foundation/shared_string.h"
#include "foundation/thread.h"
#include "net/xml_stream_reader.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class qzWebServiceClient : public qzXmlStreamReader, public qzFrameListener {
public:
    qzWebServiceClient();
    ~qzWebServiceClient() override;

    // Stores the address and starts a fresh document (a parse error is forgotten).
    void SetBaseUrl(const qzSharedString& url);
    const qzSharedString& BaseUrl() const { return baseUrl_; }

    // One GET of base address + path + query on a new worker thread; returns at once.
    void Request(const qzSharedString& path, const qzSharedString& query);
    // The query formatted from an 8-bit printf format (%ls takes UTF-16 text), then Request.
    void RequestV(const qzSharedString& path, const char* format, va_list arguments);
    void RequestF(const qzSharedString& path, const char* format, ...);

    // Feeds every queued reply to the reader and reports every queued failure; main thread.
    void TakeResponses(float frameTime);
    void OnFrame(float frameTime) override { TakeResponses(frameTime); }

    // Requests started and not yet finished (their reply or failure may still be queued).
    int32_t RunningRequests();
    // Waits until no request is running, at most `milliseconds`; true when none is.
    bool WaitForRequests(int32_t milliseconds);

private:
    struct Job;
    struct Reply {
        bool failed = false;
        std::string body;        // the body's bytes, as they came
        qzSharedString message;  // the failure line
    };

    static uint32_t RunRequest(qzThread** holder, void* argument);
    void Queue(Reply reply);
    void WorkerFinished();

    qzSharedString baseUrl_;
    qzLock lock_;  // guards replies_
    std::vector<Reply> replies_;
    bool feeding_ = false;

    std::mutex workersMutex_;
    std::condition_variable workersDone_;
    int32_t running_ = 0;
    std::atomic<bool> closing_{false};
};

// What a file download reports while it runs; called on the downloading thread.
class qzDownloadProgressReceiver {
public:
    virtual ~qzDownloadProgressReceiver() = default;
    // Asked now and then while nothing new arrives: true stops the download.
    virtual bool AbortCheck() = 0;
    // The whole percent of the file received so far, each time it grows: true stops it.
    virtual bool PercentDone(int32_t percent) = 0;
};

// Fetches an http or https address (other schemes are refused) into `body`, on the calling
// thread (any thread), reporting to `receiver` (may be null). False, with the reason in
// `failure`, when the transfer fails, is stopped by the receiver, stalls (no byte for 60 s
// after a 10 s connect) or answers with an HTTP status outside 200-299.
bool DownloadUrl(const std::string& url, std::string& body, qzDownloadProgressReceiver* receiver,
                 std::string& failure);

// The text's UTF-8 bytes with every byte outside "A-Z a-z 0-9 - . _ ~" written as "%XX".
qzSharedString EncodeQueryValue(const qzSharedString& text);
