#include "platform/x11/X11HotKeys.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcHotKeys, "kelvo.platform.hotkeys", QtWarningMsg)

namespace {

// X11 key symbols of the hot-key names.
std::uint32_t keysymOf(const QString &keyName)
{
    static const QHash<QString, std::uint32_t> keysyms = {
        {QStringLiteral("F6"), 0xffc3},  {QStringLiteral("F7"), 0xffc4},   {QStringLiteral("F8"), 0xffc5},
        {QStringLiteral("F9"), 0xffc6},  {QStringLiteral("F10"), 0xffc7},  {QStringLiteral("F11"), 0xffc8},
        {QStringLiteral("F12"), 0xffc9}, {QStringLiteral("HOME"), 0xff50}, {QStringLiteral("END"), 0xff57},
    };
    return keysyms.value(keyName, 0);
}

constexpr std::uint32_t NumLockKeysym = 0xff7f;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11HotKeys::X11HotKeys(xcb_connection_t *connection, std::uint32_t root, QObject *parent)
    : HotKeys(parent)
    , m_connection(connection)
    , m_root(root)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    unregisterKey();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QList<std::uint8_t> X11HotKeys::keycodesOf(std::uint32_t keysym) const
{
    QList<std::uint8_t> found;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
    if (!mapping)
        return found;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < perCode; ++j) {
            if (syms[i * perCode + j] == keysym) {
                found << std::uint8_t(first + i);
                break;
            }
        }
    }
    return found;
}

std::uint16_t X11HotKeys::numLockMask() const
{
    // NumLock is whichever modifier its key is mapped to; Mod2 on nearly every keyboard.
    const QList<std::uint8_t> numLockCodes = keycodesOf(NumLockKeysym);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (mapping && !numLockCodes.isEmpty()) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                if (numLockCodes.contains(codes[modifier * perModifier + k]))
                    return std::uint16_t(1u << modifier);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

bool X11HotKeys::registerKey(const QString &keyName)
{
    const std::uint32_t keysym = keysymOf(keyName);
    if (!keysym)
        return false;
    unregisterKey();
    const QList<std::uint8_t> keycodes = keycodesOf(keysym);
    if (keycodes.isEmpty()) {
        qCDebug(lcHotKeys) << "no key of this keyboard produces" << keyName;
        return false;
    }
    const std::uint16_t numLock = numLockMask();
    const std::uint16_t combinations[] = {0, numLock, XCB_MOD_MASK_LOCK, std::uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    for (std::uint8_t keycode : keycodes) {
        for (std::uint16_t modifiers : combinations) {
            // Events go to the root window (owner_events off), so our own windows never see the key.
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
            if (error) {
                // Another program holds this key: the key simply does nothing for us, in every
                // combination, rather than working only with a lock key on.
                qCDebug(lcHotKeys) << "grab of" << keyName << "with modifiers" << modifiers << "refused, error"
                                   << error->error_code;
                unregisterKey();
                return false;
            }
            m_grabs.append({keycode, modifiers});
        }
    }
    xcb_flush(m_connection);
    return true;
}

void X11HotKeys::unregisterKey()
{
    if (m_grabs.isEmpty())
        return;
    for (const Grab &grab : std::as_const(m_grabs))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    m_grabs.clear();
    // A round trip, not just a flush: once this returns the server has let the key go, and another
    // program that grabs it next gets it.
    XcbReply<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    if (press->event != m_root)
        return false;
    for (const Grab &grab : std::as_const(m_grabs)) {
        if (grab.keycode == press->detail) {
            // Delivered from the event loop, not from inside the filter: the one-key change waits
            // while handling events, which must not run nested in native event dispatch.
            QMetaObject::invokeMethod(this, &HotKeys::activated, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}
