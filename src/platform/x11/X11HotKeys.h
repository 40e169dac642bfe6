#pragma once

#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

struct xcb_connection_t;

// The hot key on an X11 desktop: a passive key grab on the root window. The key counts without
// modifiers and also with NumLock or CapsLock on, so all four combinations are grabbed. Presses
// reach us through the application's native event filter.
class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // connection and root are the application's own X11 connection and its root window; the
    // filter is installed on the running QCoreApplication.
    X11HotKeys(xcb_connection_t *connection, std::uint32_t root, QObject *parent = nullptr);
    ~X11HotKeys() override;

    bool available() const override { return true; }
    bool registerKey(const QString &keyName) override;
    void unregisterKey() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    QList<std::uint8_t> keycodesOf(std::uint32_t keysym) const;
    std::uint16_t numLockMask() const;

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    QList<Grab> m_grabs;
};
