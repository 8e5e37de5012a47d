/*
 * Carries framed XML requests and replies over one TCP socket per connection and records the
 * traffic in a log shared by all connections. SendElement builds a frame with room for its length,
 * and Send fills that in, logs a masked copy and writes the bytes. Receive drains the socket,
 * hands the bytes to Feed and reports a lost connection through OnDisconnected. A `socket_` of -1
 * means not connected, and sending, receiving and closing each test for it.
 */
#include "net/online/service_connection.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/log_file.h"
#include "foundation/property_list.h"
#include "net/transport/socket_functions.h"
#include "platform/net/socket.h"

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <string>

namespace {

// The size of one read, not a limit on messages: longer data reaches Feed in several pieces.
constexpr size_t kReceiveBufferBytes = 65536;
// Four bytes of tag followed by four bytes of length; the length sent does not count these eight.
constexpr int32_t kTagAndLength = 8;

int32_t VariableNumber(const char16_t* name) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() ? variable.GetInt(0) : 0;
}

qzSharedString& ServiceLogPathHolder() {
    static qzSharedString path;
    return path;
}

std::unique_ptr<qzLogFile>& ServiceLogHolder() {
    static std::unique_ptr<qzLogFile> log;
    return log;
}

void OpenServiceLog() {
    // The first connection opens the log and later ones share it. The holder stays filled even if
    // opening failed, so the failure is reported once.
    std::unique_ptr<qzLogFile>& log = ServiceLogHolder();
    if (log) {
        return;
    }
    const qzSharedString fileName =
        VariableNumber(u"TESTBUILD") != 0
            ? FormatString(u"TVLlog - %d.log", static_cast<int>(VariableNumber(u"User")))
            : qzSharedString(u"Comm.log");
    qzSharedString path = g_Variables.Get(u"WritePath").Text();
    // The file name is appended without a separator, so WritePath has to end with one.
    path.Append(fileName);
    ServiceLogPathHolder() = path;
    log = std::make_unique<qzLogFile>(path, true);
    if (!log->IsOpen()) {
        ConsolePrintf(&g_Console, "^1The online service log %ls could not be opened", path.CStr());
    }
    log->SetEcho(VariableNumber(u"TVLConsoleLogging") != 0);
}

// The frame as it may be logged: the value of a Password attribute replaced by "***".
qzSharedString MaskPassword(const qzSharedString& frame) {
    std::u16string text(frame.View());
    // The leading space ties the match to an attribute named exactly Password. The value ends at
    // the next quote, which is reliable because EscapeXmlAttribute turns quotes inside values into
    // "&quot;". Without a closing quote, the rest of the frame is masked.
    static constexpr std::u16string_view kMark = u" Password=\"";
    for (size_t at = text.find(kMark); at != std::u16string::npos;
         at = text.find(kMark, at + kMark.size())) {
        const size_t from = at + kMark.size();
        const size_t end = text.find(u'"', from);
        text.replace(from, (end == std::u16string::npos ? text.size() : end) - from, u"***");
    }
    return qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

qzLogFile* ServiceLog() {
    return ServiceLogHolder().get();
}

qzSharedString ServiceLogPath() {
    return ServiceLogPathHolder();
}

qzSharedString EscapeXmlAttribute(const qzSharedString& value) {
    std::u16string out;
    // Each character is replaced once in a single pass, so the ampersand of a new entity is not
    // escaped again: a&b becomes a&amp;b. Apostrophes may stay, as the values stand in double
    // quotes.
    for (char16_t unit : value.View()) {
        switch (unit) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            default: out += unit; break;
        }
    }
    return qzSharedString::FromWide(out.data(), static_cast<int32_t>(out.size()));
}

void qzServiceAttributes::Add(const char* name, const qzSharedString& value) {
    // The leading space lets SendElement put this text straight after the element name. The value
    // is appended, not formatted, so the formatter's size limit does not cut it.
    text_.Append(FormatString(u" %s=\"", name));
    text_.Append(EscapeXmlAttribute(value));
    text_.Append(qzSharedString(u"\""));
}

void qzServiceAttributes::Add(const char* name, int32_t value) {
    text_.Append(FormatString(u" %s=\"%d\"", name, static_cast<int>(value)));
}

qzServiceConnection::qzServiceConnection(const qzSharedString& name) : name_(name) {
    OpenServiceLog();
    Log("Opening log");
    // The engine's list holds a bare pointer to this object, so the destructor has to take it out
    // before the object is gone.
    g_Engine.frameListeners.push_back(this);
}

qzServiceConnection::~qzServiceConnection() {
    std::erase(g_Engine.frameListeners, static_cast<qzFrameListener*>(this));
    CloseSocket();
    Log("Closing log");
}

void qzServiceConnection::Log(const char* format, ...) {
    qzLogFile* log = ServiceLog();
    if (log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    const qzSharedString text = FormatStringV(format, args);
    va_end(args);
    // The finished text goes in as an argument, so percent signs inside it are not read as format
    // codes.
    log->WriteLine(FormatString(u"%ls: %ls", name_.CStr(), text.CStr()));
}

bool qzServiceConnection::Connect(const qzSharedString& host, int32_t portNumber) {
    Log("Connecting socket");
    // The old socket is closed and the receive state reset first, so leftovers of an earlier
    // connection cannot mix with the new stream. This also leaves `socket_` at -1, which makes an
    // unresolved host take the same failure path as a refused connection.
    CloseSocket();
    Reset();
    address = ResolveHost(host);
    port = portNumber;
    if (address != kNoAddress) {
        socket_ = ConnectTcp(address, port);
    }
    if (socket_ == -1) {
        Log("Failed connecting to server");
        ConsolePrintf(&g_Console, "%ls: Failed connecting to server", name_.CStr());
        return false;
    }
    Log("Connected to server");
    ConsolePrintf(&g_Console, "%ls: Connected to server", name_.CStr());
    return true;
}

void qzServiceConnection::Send(const qzSharedString& frame) {
    // Logged whole where it can be: the formatter holds 4,096 characters.
    const qzSharedString shown = MaskPassword(frame);
    if (qzLogFile* log = ServiceLog()) {
        qzSharedString line = name_;
        line.Append(qzSharedString(u": Sending: "));
        line.Append(shown);
        log->WriteLine(line);
    }
    const int32_t count = frame.Length();
    if (count < kTagAndLength) {
        ConsolePrintf(&g_Console, "^1%ls: a frame without its tag and length is not sent",
                      name_.CStr());
        return;
    }
    if (socket_ == -1) {
        Log("Not connected: the frame was not sent");
        ConsolePrintf(&g_Console, "%ls: not connected to the online service, a request was not sent",
                      name_.CStr());
        return;
    }
    std::unique_ptr<char[]> bytes = frame.NewNarrow();
    const uint32_t length = static_cast<uint32_t>(count - kTagAndLength);
    for (int i = 0; i < 4; ++i) {
        // The length is written lowest byte first over the four spaces after the tag. A "Logout"
        // frame has 38 characters, so 30 is stored as 1E 00 00 00.
        bytes[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    const int64_t sent = qz::platform::SendBytes(socket_, bytes.get(), static_cast<size_t>(count));
    // A partial write is reported but the rest is not sent again.
    if (sent != count) {
        Log("Sending failed: %d of %d bytes went", static_cast<int>(sent < 0 ? 0 : sent),
            static_cast<int>(count));
        ConsolePrintf(&g_Console, "^1%ls: a request to the online service was not sent whole",
                      name_.CStr());
    }
}

void qzServiceConnection::SendF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qzSharedString frame = FormatStringV(format, args);
    va_end(args);
    // An empty result is taken as text that did not fit the formatter.
    if (frame.IsEmpty()) {
        ConsolePrintf(&g_Console, "^1%ls: a request longer than 4096 characters is not sent",
                      name_.CStr());
        return;
    }
    Send(frame);
}

void qzServiceConnection::SendElement(const qzSharedString& elementName,
                                      const qzSharedString& attributes) {
    // The four spaces after the tag are a placeholder that Send overwrites, so their number must
    // not change.
    qzSharedString frame(u"PRAV    <?xml version=\"1.0\"?><");
    frame.Append(elementName);
    frame.Append(attributes);
    frame.Append(qzSharedString(u"/>"));
    Send(frame);
}

void qzServiceConnection::Receive(float) {
    if (socket_ == -1) {
        return;
    }
    auto buffer = std::make_unique<char[]>(kReceiveBufferBytes);
    // Reads until the socket has nothing more to give. The condition is tested after each Feed
    // because a handler may have closed the socket.
    while (socket_ != -1) {
        int error = 0;
        const int64_t count =
            qz::platform::ReceiveBytesWithError(socket_, buffer.get(), kReceiveBufferBytes, error);
        if (count > 0) {
            const int32_t length = static_cast<int32_t>(count);
            // Logged before Feed, so a reply stands in the log ahead of the requests its handlers
            // send.
            if (qzLogFile* log = ServiceLog()) {
                qzSharedString line = name_;
                line.Append(qzSharedString(u": Receiving: "));
                line.Append(qzSharedString::FromNarrowBytes(buffer.get(), length));
                log->WriteLine(line);
            }
            Feed(buffer.get(), length);
            continue;
        }
        // No data at the moment is the normal end of a frame's reading, not a loss. A count of
        // zero means that the other side closed the connection.
        if (count < 0 && error == qz::platform::kWouldBlock) {
            return;
        }
        if (count < 0) {
            Log("Disconnected from TVL. Error = %d", error);
        } else {
            Log("Disconnected from TVL");
        }
        // The handler runs before the socket is closed and may close it itself, as Logout does;
        // the call below then does nothing.
        OnDisconnected(true);
        CloseSocket();
        return;
    }
}

// May be called repeatedly. It does not call OnDisconnected, so closing on purpose is not treated
// as a loss.
void qzServiceConnection::CloseSocket() {
    if (socket_ == -1) {
        return;
    }
    Log("Disconnecting socket");
    qz::platform::CloseSocket(socket_);
    socket_ = -1;
}

void qzServiceConnection::OnDisconnected(bool) {}
