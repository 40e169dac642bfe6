/*
 * Rebuilds length-prefixed messages from a byte stream inside one buffer of fixed capacity.
 * append() adds bytes behind those still pending, and next() copies out the body at m_offset and
 * moves the offset past it. A caller appends what room() allows, then calls next() until it
 * answers More.
 */
#include "platform/helper/HelperFrameReader.h"

#include <cstring>

namespace {

constexpr qsizetype kPrefix = 4;

} // namespace

HelperFrameReader::HelperFrameReader(qsizetype largest)
    : m_capacity(kPrefix + largest)
{
}

HelperFrameReader::~HelperFrameReader()
{
    clear();
}

qsizetype HelperFrameReader::room() const
{
    return m_capacity - pending();
}

void HelperFrameReader::append(const char *data, qsizetype size)
{
    size = qMin(size, room());
    if (size <= 0)
        return;
    if (m_buffer.capacity() < m_capacity)
        m_buffer.reserve(m_capacity); // once: a reallocation would leave a copy of the bytes behind
    // room() counts pending bytes only, so the tail can be full while there is room. With a
    // capacity of 104, a size of 90 and an offset of 80, 10 bytes are pending; adding 30 would
    // reach 120, so the 10 move to the front first.
    if (m_buffer.size() + size > m_capacity)
        compact();
    m_buffer.append(data, size);
}

void HelperFrameReader::compact()
{
    // What is left is the start of a message not yet whole: it moves to the front once, and the
    // place it leaves is wiped.
    const qsizetype left = pending();
    char *bytes = m_buffer.data();
    std::memmove(bytes, bytes + m_offset, size_t(left));
    ::explicit_bzero(bytes + left, size_t(m_buffer.size() - left));
    m_buffer.resize(left);
    m_offset = 0;
}

bool HelperFrameReader::ready() const
{
    if (pending() < kPrefix)
        return false;
    const quint32 length = HelperProtocol::lengthOf(m_buffer.constData() + m_offset);
    // A length above the largest counts as ready, because next() has a verdict to give without
    // more bytes.
    return length > quint32(m_capacity - kPrefix) || pending() >= kPrefix + qsizetype(length);
}

HelperFrameReader::Next HelperFrameReader::next(QByteArray *body)
{
    body->clear();
    if (pending() < kPrefix)
        return Next::More;
    const quint32 length = HelperProtocol::lengthOf(m_buffer.constData() + m_offset);
    // Nothing is consumed here, so next() repeats Oversized until clear() is called.
    if (length > quint32(m_capacity - kPrefix))
        return Next::Oversized;
    const qsizetype whole = kPrefix + qsizetype(length);
    if (pending() < whole)
        return Next::More;
    char *start = m_buffer.data() + m_offset;
    *body = QByteArray(start + kPrefix, qsizetype(length));
    ::explicit_bzero(start, size_t(whole));
    m_offset += whole;
    if (m_offset == m_buffer.size()) {
        m_buffer.resize(0); // keeps its allocation
        m_offset = 0;
    }
    return Next::Message;
}

void HelperFrameReader::clear()
{
    if (!m_buffer.isEmpty())
        ::explicit_bzero(m_buffer.data(), size_t(m_buffer.size()));
    m_buffer.resize(0);
    m_offset = 0;
}
