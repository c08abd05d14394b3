#include "StandInWindowManager.h"

#include <X11/Xlib.h>

namespace
{
// The atoms the framework's windows name, which it looks up without making them.
const char* const kWindowAtoms[] = {"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                    "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                    "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
} // namespace

struct StandInWindowManager::Connection
{
    // Null when no X server can be reached; isConnected reports this, and every method checks it
    // before use.
    Display* display = XOpenDisplay(nullptr);
    Window selectionWindow = 0;
};

StandInWindowManager::StandInWindowManager() : connection(std::make_unique<Connection>())
{
    if (!isConnected())
        return;
    // With False, XInternAtom creates each atom that does not exist yet.
    for (const char* name : kWindowAtoms)
        XInternAtom(connection->display, name, False);
    // Waits until the server has handled the requests, so the atoms exist before any framework
    // window asks for them.
    XSync(connection->display, False);
}

StandInWindowManager::~StandInWindowManager()
{
    if (isConnected())
        XCloseDisplay(connection->display);
}

bool StandInWindowManager::isConnected() const noexcept
{
    return connection->display != nullptr;
}

bool StandInWindowManager::manage()
{
    Display* display = connection->display;
    if (display == nullptr)
        return false;
    const Atom selection = XInternAtom(display, "WM_S0", False);
    // The window is not mapped here; it exists only to own the selection.
    connection->selectionWindow =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, connection->selectionWindow, CurrentTime);
    XSync(display, False);
    // Reads the owner back after the sync, so true only when the server actually handed the
    // selection to this window.
    return XGetSelectionOwner(display, selection) == connection->selectionWindow;
}
