/*
 * Turns the dark flag into the text "dark" or "light" and stores it as a property of the window's
 * X11 handle, leaving the window alone on other platforms.
 */
#include "platform/host/title_bar.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(KV_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#endif

namespace kv {

#if defined(KV_HAVE_XCB) && QT_CONFIG(xcb)
namespace {
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom when it does not exist yet. The reply is allocated
    // by xcb and is the caller's to free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}
} // namespace
#endif

void NativeTitleBarStyler::apply(QWidget* window, bool dark) {
    if (!window) return;
#if defined(KV_HAVE_XCB) && QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    xcb_atom_t variant = atom(c, "_GTK_THEME_VARIANT");
    xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const char* value = dark ? "dark" : "light";
    // The 8 is bits per item, so the length counts bytes without a terminator.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        uint32_t(std::strlen(value)), value);
    // xcb buffers requests; without the flush the change could wait for later traffic.
    xcb_flush(c);
#else
    (void)dark;
#endif
}

} // namespace kv
