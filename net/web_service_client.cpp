/*
 * Runs HTTP GETs through curl, either blocking on the caller's thread (DownloadUrl) or on one
 * worker thread per request for the client. A client request is counted and handed to a thread as
 * a Job; the worker turns the outcome, good or bad, into a Reply, queues it and lowers the count.
 * TakeResponses later feeds the queued bodies to the XML reader and prints the failures. Two locks
 * keep apart what the threads share: lock_ covers the replies, workersMutex_ the count of running
 * workers. A reply is queued before the count drops, so whoever sees a count of zero finds the
 * finished replies in the queue.
 */
#include "net/web_service_client.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "platform/text/text.h"

// The calls go through pointers (net/curl_functions.h), which the header's compile-time option
// checks would wrap in macros of their own.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "net/curl_functions.h"  // last: it renames the library's functions

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 30;

// curl_easy_init would do the global set-up itself if nobody had, which is not thread-safe in
// every curl build. call_once lets one caller do it and holds the others until it is done.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl calls this once per piece of the body, so it appends. Returning any other number than the
// bytes handed over would make curl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Aborts a transfer once the client is being destroyed.
int AbortWhenClosing(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes curl_easy_perform return with an error. curl also calls this while
    // no data moves, so a silent server does not hold up the closing.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// The address as it may be logged: everything before the query.
qzSharedString WithoutQuery(const qzSharedString& url) {
    // Relies on a result not below the length when there is no mark; a negative one would reach
    // Mid as the count.
    const int32_t mark = url.FindChar(u'?');
    return mark < url.Length() ? url.Mid(0, mark) : url;
}

struct DownloadState {
    qzDownloadProgressReceiver* receiver = nullptr;
    // -1 equals no real percentage, so 0 percent is reported too.
    int32_t lastPercent = -1;
};

// A non-zero return stops the transfer. While the total is unknown (0), or the whole percent is
// the same as last time, the receiver is only asked AbortCheck. With a total of 300 bytes, 100
// received gives 33 and calls PercentDone; 101 gives 10100 / 300 = 33 again and calls AbortCheck.
int ReportDownload(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    DownloadState& state = *static_cast<DownloadState*>(user);
    if (state.receiver == nullptr) {
        return 0;
    }
    if (total > 0) {
        const int32_t percent = static_cast<int32_t>(
            std::min<curl_off_t>(100, now * 100 / std::max<curl_off_t>(1, total)));
        if (percent != state.lastPercent) {
            state.lastPercent = percent;
            return state.receiver->PercentDone(percent) ? 1 : 0;
        }
    }
    return state.receiver->AbortCheck() ? 1 : 0;
}

}  // namespace

// The transfer runs inside curl_easy_perform, so the pointers to `body` and to the local state
// stay valid throughout. After a failure `body` may hold part of the file or the server's error
// page; its content counts only when the result is true.
bool DownloadUrl(const std::string& url, std::string& body, qzDownloadProgressReceiver* receiver,
                 std::string& failure) {
    InitialiseCurlOnce();
    body.clear();
    DownloadState state;
    state.receiver = receiver;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        failure = "the HTTP library could not start";
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would not work reliably in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Update files may be large: no limit on the whole, but a stalled transfer ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportDownload);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    // Progress calls are off by default; without this line ReportDownload would never run and the
    // receiver could not stop anything.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Must be read before the handle is cleaned up. It stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        failure = curl_easy_strerror(code);
        return false;
    }
    // Redirects are not followed, as curl does so only on request: a 301 ends here as "HTTP status
    // 301".
    if (status < 200 || status > 299) {
        failure = "HTTP status " + std::to_string(status);
        return false;
    }
    return true;
}

// What a worker needs, copied so that a later SetBaseUrl cannot change a request under way.
// Request allocates it and RunRequest deletes it, or Request itself when no thread started. The
// query is kept apart so that failure lines can be built without it.
struct qzWebServiceClient::Job {
    qzWebServiceClient* client = nullptr;
    qzSharedString url;  // base address + path
    qzSharedString query;
};

qzWebServiceClient::qzWebServiceClient() {
    InitialiseCurlOnce();
    g_Engine.frameListeners.push_back(this);
}

// closing_ has to be set before the wait: it makes the running transfers abort, where otherwise
// the wait could last until their time-outs. Replies still queued are dropped with the client.
qzWebServiceClient::~qzWebServiceClient() {
    std::erase(g_Engine.frameListeners, static_cast<qzFrameListener*>(this));
    closing_ = true;
    std::unique_lock<std::mutex> hold(workersMutex_);
    workersDone_.wait(hold, [this] { return running_ == 0; });
}

void qzWebServiceClient::SetBaseUrl(const qzSharedString& url) {
    baseUrl_ = url;
    Reset();
}

void qzWebServiceClient::Request(const qzSharedString& path, const qzSharedString& query) {
    auto* job = new Job;
    job->client = this;
    job->url = baseUrl_;
    job->url.Append(path);
    job->query = query;
    {
        // Counted before the thread starts: a fast worker could otherwise lower the count first,
        // and a waiter could see zero with a request on its way.
        std::lock_guard<std::mutex> hold(workersMutex_);
        ++running_;
    }
    qzThread* worker = nullptr;
    qzThread::Start(&worker, &qzWebServiceClient::RunRequest, job, 0.5f);
    const bool started = worker != nullptr && worker->Id() != 0;
    qzThread::Close(&worker);
    // Only when no thread started does the job still belong to this method. In the other case the
    // worker may already have deleted it, so it must not be touched here.
    if (!started) {
        Reply failure;
        failure.failed = true;
        failure.message = FormatString(
            u"%ls could not be fetched: no worker thread could be "
            u"started",
            WithoutQuery(job->url).CStr());
        delete job;
        Queue(std::move(failure));
        WorkerFinished();
    }
}

void qzWebServiceClient::RequestV(const qzSharedString& path, const char* format,
                                  va_list arguments) {
    const qzSharedString query = FormatStringV(format, arguments);
    // An empty result from a non-empty format is taken as a text that did not fit. An empty format
    // passes and requests the bare path.
    if (query.Length() == 0 && format != nullptr && format[0] != '\0') {
        qzSharedString address = baseUrl_;
        address.Append(path);
        ConsolePrintf(&g_Console, "^1%ls was not requested: its query is too long",
                      WithoutQuery(address).CStr());
        return;
    }
    Request(path, query);
}

void qzWebServiceClient::RequestF(const qzSharedString& path, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    RequestV(path, format, arguments);
    va_end(arguments);
}

// The body of a worker thread. It owns the job and uses the client only for closing_, the queue
// and the count; the client's destructor waits for that count, which keeps the pointer valid until
// WorkerFinished.
uint32_t qzWebServiceClient::RunRequest(qzThread**, void* argument) {
    Job* job = static_cast<Job*>(argument);
    qzWebServiceClient* client = job->client;
    qzSharedString url = job->url;
    url.Append(job->query);
    // The address goes out in the ANSI code page, one byte a character.
    const std::unique_ptr<char[]> address = url.NewNarrow();

    Reply reply;
    std::string body;
    CURL* curl = curl_easy_init();
    // Stands as the outcome if curl gives no handle, so that case takes the ordinary failure path
    // with a reason to print.
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_URL, address.get());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenClosing);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &client->closing_);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    if (code == CURLE_OK && status >= 200 && status <= 299) {
        reply.body = std::move(body);
    } else {
        reply.failed = true;
        const qzSharedString shown = WithoutQuery(job->url);
        if (code != CURLE_OK) {
            reply.message = FormatString(u"%ls could not be fetched: %s", shown.CStr(),
                                         curl_easy_strerror(code));
        } else {
            reply.message = FormatString(u"%ls could not be fetched: HTTP status %d", shown.CStr(),
                                         static_cast<int>(status));
        }
    }
    delete job;
    // The order matters: once WorkerFinished has lowered the count, the destructor may complete,
    // so nothing may touch the client after it.
    client->Queue(std::move(reply));
    client->WorkerFinished();
    return 0;
}

void qzWebServiceClient::Queue(Reply reply) {
    qzLockGuard hold(lock_);
    replies_.push_back(std::move(reply));
}

void qzWebServiceClient::WorkerFinished() {
    // The notification is sent with the mutex held. A destructor waiting for zero cannot return,
    // and destroy the condition variable, before this call has finished with it.
    std::lock_guard<std::mutex> hold(workersMutex_);
    --running_;
    workersDone_.notify_all();
}

int32_t qzWebServiceClient::RunningRequests() {
    std::lock_guard<std::mutex> hold(workersMutex_);
    return running_;
}

// Returns true at once when the count is already zero. The replies are then only queued;
// TakeResponses still has to deliver them.
bool qzWebServiceClient::WaitForRequests(int32_t milliseconds) {
    std::unique_lock<std::mutex> hold(workersMutex_);
    return workersDone_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                 [this] { return running_ == 0; });
}

void qzWebServiceClient::TakeResponses(float) {
    // Set while the loop below runs: a nested call from a handler would walk and clear the list
    // that the outer call is still reading.
    if (feeding_) {
        return;
    }
    {
        qzLockGuard hold(lock_);
        if (replies_.empty()) {
            return;
        }
    }
    // Held through the whole loop, so a worker that finishes meanwhile waits in Queue and cannot
    // grow the vector under the iteration. The list cannot have emptied since the check above, as
    // replies are removed only here.
    qzLockGuard hold(lock_);
    feeding_ = true;
    for (const Reply& reply : replies_) {
        if (reply.failed) {
            ConsolePrintf(&g_Console, "^1%ls", reply.message.CStr());
        } else {
            Feed(reply.body.data(), static_cast<int32_t>(reply.body.size()));
        }
    }
    replies_.clear();
    feeding_ = false;
}

// Works on UTF-8 bytes, not characters: "é" is the bytes C3 A9 and becomes "%C3%A9", where C3
// gives 12 and 3 as indexes into kHex. The bytes are taken as unsigned so that the shift yields 0
// to 15. Three units a byte is the longest possible result.
qzSharedString EncodeQueryValue(const qzSharedString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string bytes = qz::platform::ToUtf8(text.CStr(), static_cast<size_t>(text.Length()));
    std::u16string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char byte : bytes) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            out.push_back(static_cast<char16_t>(byte));
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kHex[byte >> 4]));
            out.push_back(static_cast<char16_t>(kHex[byte & 15]));
        }
    }
    return qzSharedString::FromWide(out.data(), static_cast<int32_t>(out.size()));
}
