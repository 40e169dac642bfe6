#pragma once

#include <QMutex>
#include <QString>

#include <memory>

// One row of the line table (the `ps` record). Rows are shared: a speed-test task keeps its row
// alive after the table has dropped it. `delay` and `losttimes` are written by pool threads, so
// every read or write of those two goes through the one lock of all rows.
struct LineRow {
    QString ip;
    QString name;
    QString lostpacket;
    QString sendtimes;
    QString onlinerate;
    QString l2tpstatus;
    QString marknum;

    QString delay() const;
    void setDelay(const QString &value);
    qint32 losttimes() const;
    void addLostTime();

    static QMutex &fieldLock();

private:
    QString m_delay = QStringLiteral("NA");
    qint32 m_losttimes = 0;
};

using LineRowPtr = std::shared_ptr<LineRow>;
