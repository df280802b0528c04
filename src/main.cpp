#include "platform/logging.h"
#include "ui/tavirinapp.h"

#include <QApplication>

namespace {

// On X11, Qt hands the window's pixels to the server through shared memory (MIT-SHM) and,
// before it paints a region it handed over that way, waits for the server to answer. The
// window's clock repaints the same small region every second, all day: a round trip through
// the X server and a wake-up of Qt's X thread each time, for a few kilobytes that are as
// cheap to send through the socket. So the program does without shared memory, unless the
// user's environment says otherwise. Qt reads the setting once, when it connects to the
// display; it is taken back afterwards so that the programs the bells start (the browser of
// the radio, the music player) do not inherit it.
class WithoutXSharedMemory {
public:
    WithoutXSharedMemory() : set_(!qEnvironmentVariableIsSet(kName)) {
        if (set_) qputenv(kName, "1");
    }
    void restore() {
        if (set_) qunsetenv(kName);
        set_ = false;
    }

private:
    static constexpr const char* kName = "QT_XCB_NO_MITSHM";
    bool set_;
};

// On a Wayland session (GNOME's, Debian's default) Qt would pick its Wayland platform, where
// a window cannot place itself (the slides move nothing) and the program never learns that
// its window was minimised or restored. Through XWayland the window is an X11 window like on
// any other desktop, so the program asks for "xcb;wayland" (XWayland first, Wayland when
// there is no X server), unless the user chose a platform. Like the setting above it is taken
// back once Qt has read it: the players the bells start choose for themselves.
class PreferXWayland {
public:
    PreferXWayland() {
        if (qEnvironmentVariableIsSet(kName)) return;
        const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                             qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        if (!wayland) return;
        set_ = true;
        qputenv(kName, "xcb;wayland");
    }
    void restore() {
        if (set_) qunsetenv(kName);
        set_ = false;
    }

private:
    static constexpr const char* kName = "QT_QPA_PLATFORM";
    bool set_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    WithoutXSharedMemory withoutXSharedMemory;
    PreferXWayland preferXWayland;
    QApplication app(argc, argv);
    withoutXSharedMemory.restore();
    preferXWayland.restore();
    qCInfo(lcUi).noquote() << "window system:" << QGuiApplication::platformName();
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        qCWarning(lcUi) << "running on Wayland without XWayland: the window cannot"
                                 << "slide or place itself, and a minimised window is not seen"
                                 << "to come back";
    QApplication::setApplicationName(QStringLiteral("tavirin"));
    // No display name: the window system would append it to every title (" — Tavirin"),
    // cutting the Thai titles of the boxes short.
    // Lets the desktop match the window to tavirin.desktop (its icon and name in the panel).
    QGuiApplication::setDesktopFileName(QStringLiteral("tavirin"));

    tavirin::TavirinApp tavirin;
    if (!tavirin.start()) return 0;
    return app.exec();
}
