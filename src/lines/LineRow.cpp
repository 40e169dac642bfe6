/*
 * Each accessor holds the one static lock until its result is copied out, so readers never meet a
 * half-written text and concurrent increments all count.
 */
#include "lines/LineRow.h"

QMutex &LineRow::fieldLock()
{
    static QMutex lock;
    return lock;
}

QString LineRow::delay() const
{
    QMutexLocker locker(&fieldLock());
    return m_delay;
}

void LineRow::setDelay(const QString &value)
{
    QMutexLocker locker(&fieldLock());
    m_delay = value;
}

qint32 LineRow::losttimes() const
{
    QMutexLocker locker(&fieldLock());
    return m_losttimes;
}

void LineRow::addLostTime()
{
    QMutexLocker locker(&fieldLock());
    ++m_losttimes;
}
