#pragma once

#include "platform/helper/HelperProtocol.h"

#include <QByteArray>

// The messages of one connection as its bytes arrive: bytes in, whole message bodies out. It takes
// messages out by offset (never copying what follows them), holds at most one largest message and
// its prefix, and wipes the bytes of every message it hands out, since a request can carry a
// password. Each byte is copied in once, out once and moved at most once.
class HelperFrameReader
{
public:
    enum class Next { Message, More, Oversized };

    explicit HelperFrameReader(qsizetype largest = HelperProtocol::kMaxMessage);
    ~HelperFrameReader();

    HelperFrameReader(const HelperFrameReader &) = delete;
    HelperFrameReader &operator=(const HelperFrameReader &) = delete;

    // How many more bytes append() takes now; 0 once one largest message is waiting.
    qsizetype room() const;
    // Adds at most room() bytes; the rest of size is not taken.
    void append(const char *data, qsizetype size);

    // The next whole message's body into *body. More: no whole message is there yet. Oversized:
    // the next message announced a length above the largest; nothing after it can be read.
    Next next(QByteArray *body);
    // Whether next() would give a message (or the oversized verdict) now.
    bool ready() const;
    // Whether bytes of a message not yet whole are held.
    bool partial() const { return pending() > 0 && !ready(); }

    // Wipes and forgets everything held.
    void clear();

private:
    qsizetype pending() const { return m_buffer.size() - m_offset; }
    void compact();

    const qsizetype m_capacity; // one largest message and its prefix
    QByteArray m_buffer;
    qsizetype m_offset = 0; // where the first message not yet taken out starts
};
