// One TCP connection from the game to one host of the online game service.
//
// Requests go out as frames: the tag "PRAV", the length of the text that follows as an
// unsigned 32-bit little-endian number, then the text: the declaration <?xml version="1.0"?>
// and one element, 8-bit characters in the ANSI code page, with no terminator:
//
//     qzServiceAttributes attributes;
//     attributes.Add("RoomID", roomId);
//     attributes.Add("MinPlayers", 2);
//     connection.SendElement(u"EnterRoom", attributes.Text());
//     // PRAV <len> <?xml version="1.0"?><EnterRoom RoomID="7" MinPlayers="2"/>
//
// What the service sends has no frame: its messages are plain XML elements written back to
// back. Every received chunk goes unchanged to the connection's XML reader (one document per
// `Connect`, net/xml_stream_reader.h), which joins elements split across chunks and calls the
// subclass's element handlers on the main thread.
//
// Every connection joins the engine's frame-update list while it exists; its per-frame step
// (`Step`, `Receive` here) drains the socket until it would block. A close by the peer or a
// socket error calls `OnDisconnected` (true) once and then closes the socket; nothing
// reconnects by itself.
//
// All connections write one program-wide service log, opened for appending by the first
// connection built and never closed: "Comm.log" in the write folder ("TVLlog - <User>.log"
// when TESTBUILD is non-zero), echoed to the console when TVLConsoleLogging is non-zero.
//
// Decisions:
// - Attribute values are written with the XML escapes for & < > and the quote, so that a value
//   (a typed name, a room id from the service) cannot end its attribute or add elements.
// - The value of a "Password" attribute is never written to the log: it shows as "***".
// - A frame sent while the socket is closed, or not sent whole, is reported in the service log
//   and on the console rather than lost in silence. A frame longer than the formatter's 4,096
//   characters (`SendF`) is refused with a console line rather than sent cut.
// - `CloseSocket` on a closed connection does nothing; the receive loop stops as soon as a
//   handler closed the socket.
// Main thread only.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/shared_string.h"
#include "net/xml_stream_reader.h"

#include <cstdint>

class qzLogFile;

// The row of attributes of one request element: ` name="value"` each, in the order added.
class qzServiceAttributes {
public:
    void Add(const char* name, const qzSharedString& value);
    void Add(const char* name, int32_t value);
    const qzSharedString& Text() const { return text_; }

private:
    qzSharedString text_;
};

// The text with & < > " written as XML escapes.
qzSharedString EscapeXmlAttribute(const qzSharedString& value);

class qzServiceConnection : public qzXmlStreamReader, public qzFrameListener {
public:
    explicit qzServiceConnection(const qzSharedString& name);
    ~qzServiceConnection() override;

    // Starts a fresh document, resolves the host and connects; false (logged) on failure.
    bool Connect(const qzSharedString& host, int32_t port);
    // `frame` begins with "PRAV" and four blanks, which become the length.
    void Send(const qzSharedString& frame);
    // The frame formatted from an 8-bit format (%ls takes engine text), then `Send`.
    void SendF(const char* format, ...);
    // One request element: `attributes` is empty or a row made by `qzServiceAttributes`.
    void SendElement(const qzSharedString& elementName, const qzSharedString& attributes);
    // Drains the socket into the reader; the per-frame step of a plain connection.
    void Receive(float frameTime);
    void CloseSocket();

    // The peer closed or the socket failed (`lost` true). Nothing here.
    virtual void OnDisconnected(bool lost);
    // The per-frame step; subclasses may replace it.
    virtual void Step(float frameTime) { Receive(frameTime); }
    void OnFrame(float frameTime) override { Step(frameTime); }

    const qzSharedString& Name() const { return name_; }
    bool IsConnected() const { return socket_ != -1; }

    uint32_t address = 0;  // as `ResolveHost` gave it
    int32_t port = 0;

protected:
    // One line "<name>: <text>" in the service log.
    void Log(const char* format, ...);

private:
    qzSharedString name_;
    int socket_ = -1;
};

// The program-wide service log (see the header); made by the first connection.
qzLogFile* ServiceLog();
// The host path it was opened with; empty before the first connection.
qzSharedString ServiceLogPath();
