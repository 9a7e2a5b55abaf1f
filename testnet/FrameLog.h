#pragma once

#include "testnet/NetFrame.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// What a service of the test network received or sent, kept for a test that asked for it:
// nothing until a limit is set, then the newest frames up to that many bytes, so that a long
// local try stays flat. A test that reads a log it never asked for is stopped with a word on
// stderr, rather than left waiting for frames that were never kept.
template <typename Frame> class FrameLog
{
public:
    // 0: keep nothing, and forget what was kept.
    void setLimit(qsizetype bytes)
    {
        m_limit = bytes;
        trim();
    }
    bool keeping() const { return m_limit > 0; }

    void append(const Frame& frame)
    {
        if (!keeping())
            return;
        m_frames.append(frame);
        m_bytes += Weight(frame);
        trim();
    }

    const QList<Frame>& frames(const char* who) const
    {
        if (!keeping()) {
            std::fprintf(stderr, "%s keeps no frames: ask for them with keepLogs() first\n", who);
            std::abort();
        }
        return m_frames;
    }

    void clear()
    {
        m_frames.clear();
        m_bytes = 0;
    }

private:
    // What one frame holds, near enough: its bytes, and for a received one its text twice
    // over (the parameter text and its items).
    static qsizetype Weight(const NetFrame& f) { return qsizetype(sizeof f) + f.raw.size() * 5; }
    static qsizetype Weight(const SentFrame& f) { return qsizetype(sizeof f) + f.bytes.size(); }

    void trim()
    {
        while (!m_frames.isEmpty() && m_bytes > m_limit) {
            m_bytes -= Weight(m_frames.first());
            m_frames.removeFirst();
        }
    }

    QList<Frame> m_frames;
    qsizetype m_bytes = 0;
    qsizetype m_limit = 0;
};
