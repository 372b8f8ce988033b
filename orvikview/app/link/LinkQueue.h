// The links' side of the backend server on the GUI thread: accepts each link after its peer
// check, reads it (a busy one once per display frame), queues its messages in arrival order and
// hands them to the core one at a time, hands the frame's meters out, and turns the loss of a
// backend's link into "Core Broken".
#pragma once

#include "common/LinkReceiver.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkEvents.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FileLogger;
class LinkSocket;
class rtSvr;
class rtSvrCore;

class LinkQueue
{
public:
    using LinkId = LinkEvents::LinkId;

    // --- construction ---
    // owner: the context of every connection and the parent of the link sockets.
    LinkQueue(rtSvr& owner, rtSvrCore& core, FileLogger& log);
    ~LinkQueue();
    LinkQueue(const LinkQueue&) = delete;
    LinkQueue& operator=(const LinkQueue&) = delete;

    // --- links ---
    // A backend process the GUI started (its pid).
    void noteLaunched(int64_t pid);
    // Checks the peer before a byte of the link is read: only a live process of our own user is
    // served. False when the link was refused (it is closed and deleted later).
    bool accept(LinkSocket* socket);
    // Reads what the link holds, hands its meters to the next frame and handles the rest in order.
    void onReadable(LinkSocket* socket);
    // Reads what is left of the link and queues its loss behind its last message.
    void onEnded(LinkSocket* socket);
    // The GUI closes: nothing is handled any more and every link is closed.
    void close();
    bool closing() const { return m_closing; }

    // --- the core's write path ---
    bool isOpen(LinkId id) const;
    void write(LinkId id, const std::string& text);

private:
    using Clock = std::chrono::steady_clock;

    // One accepted connection.
    struct Conn {
        LinkId id = 0;
        LinkSocket* socket = nullptr;
        rtmsg::LinkReceiver receiver;
        bool ending = false; // its end was read: the loss waits in the queue
        bool polled = false; // read on the timer, its notifier off
        Clock::time_point window;
        int wakeups = 0;
        int quietFrames = 0;

        explicit Conn(std::size_t maxMessageBytes) : receiver(maxMessageBytes) {}
    };

    // One thing to handle, in arrival order.
    struct Pending {
        LinkId link = 0;
        bool lost = false; // the connection dropped (after its last message)
        RtHeader header;
        rtmsg::json msg;
    };

    struct ReadOutcome {
        std::size_t bytes = 0;
        bool more = false;
    };

    Conn* connOf(LinkId id) const;
    Conn* connOf(LinkSocket* socket) const;
    ReadOutcome readLink(Conn& c);
    void readable(Conn& c);
    void pollTick();
    void drainQueue();
    void handleLost(LinkId id);
    void showCoreBroken();
    void armFlush();
    void flushTick();
    void dropConn(LinkId id);

    // --- state ---
    rtSvr& m_owner;
    rtSvrCore& m_core;
    FileLogger& m_log;
    bool m_closing = false;
    std::map<LinkId, std::unique_ptr<Conn>> m_conns;
    std::map<LinkSocket*, LinkId> m_bySocket;
    LinkId m_nextId = 1;
    std::vector<int64_t> m_launched; // pids of the backends the GUI started
    std::string m_chunk;             // bytes of the read in hand
    RtHeader m_meterHeader;          // the meter message in hand
    std::vector<rtmsg::MeterEntry> m_meterEntries;

    std::deque<Pending> m_queue;
    bool m_dispatching = false;
    int m_brokenLinks = 0;  // "Core Broken" boxes still to show
    bool m_boxOpen = false; // one such box at a time

    QTimer m_pollTimer;  // reads the busy links once per frame
    QTimer m_flushTimer; // hands the frame's meters out
    Clock::time_point m_lastFlush;
};
