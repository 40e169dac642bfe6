#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The one global hot key of the one-key IP change: a single key without modifiers.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The key names a hot key may have, matched exactly.
    static QStringList keyNames();

    // False where this desktop offers no global key (Wayland, a console, no display): the settings
    // window then says so and points to binding "kelvo-cli change-ip" to a desktop shortcut.
    virtual bool available() const = 0;
    // Makes the named key the hot key, releasing the key registered before. A name outside
    // keyNames() registers nothing and leaves the earlier key as it was. False when nothing was
    // registered; a key another program holds is refused without any message to the user.
    virtual bool registerKey(const QString &keyName) = 0;
    // Releases the hot key, if one is registered.
    virtual void unregisterKey() = 0;
Q_SIGNALS:
    void activated();
};
