#pragma once

#include <QObject>
#include <QString>

// A global hot key (F6–F12, HOME, END).
class HotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool registerKey(const QString &keyName) = 0;
    virtual void unregisterKey() = 0;
Q_SIGNALS:
    void activated();
};
