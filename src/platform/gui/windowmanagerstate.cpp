/*
 * Reads the X11 WM_STATE property of a window through the application's xcb connection and maps
 * its first 32-bit value to iconified, normal or unknown.
 */
#include "platform/gui/windowmanagerstate.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tavirin {

namespace {

// xcb reply structures are malloc-allocated, so they are released with free().
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// ICCCM 4.1.3.1
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;

}  // namespace

std::optional<bool> iconifiedByWindowManager(const QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.handle()) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    if (!c) return std::nullopt;
    static const char kName[] = "WM_STATE";
    // only_if_exists = 1: the server returns no atom when no client ever created WM_STATE, rather
    // than creating one.
    const std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;  // no WM ever set one
    // Offset 0, length 2 in 32-bit units: the state word and the icon window, both of type
    // WM_STATE.
    const std::unique_ptr<xcb_get_property_reply_t, Free> prop(xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom, atom->atom, 0, 2),
        nullptr));
    // Anything other than at least one whole 32-bit value cannot hold a state.
    if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4)
        return std::nullopt;
    const quint32 state = *static_cast<const quint32*>(xcb_get_property_value(prop.get()));
    if (state == kIconicState) return true;
    if (state == kNormalState) return false;
    return std::nullopt;  // WithdrawnState: not managed now
}

}  // namespace tavirin
