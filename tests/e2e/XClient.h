// A few X11 client calls the process test needs and Qt does not offer for other processes'
// windows: find a process's top-level windows, read the screen, type a key into a window, ask
// it to close the way a window manager's close button does (WM_DELETE_WINDOW) and see how
// top-level windows are stacked. Kept apart
// so the X headers meet no Qt header. Each call opens its own connection to `display`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xclient {

struct WindowInfo {
    unsigned long id = 0; // 0: none found
    int x = 0, y = 0, width = 0, height = 0;
};

// Whether a client connection to the display opens now.
bool canConnect(const std::string& display);

// The mapped top-level windows whose _NET_WM_PID is pid (a main window, its message boxes).
std::vector<WindowInfo> windowsOfProcess(const std::string& display, long pid);

// The largest of them.
WindowInfo findWindowOfProcess(const std::string& display, long pid);

// The screen's pixels in the rectangle as 0xRRGGBB values, row by row; empty on failure.
std::vector<uint32_t> grabScreen(const std::string& display, int x, int y, int width, int height);

// A press and release of the key with this X key symbol name ("v", "p"), sent to the window.
bool typeKey(const std::string& display, unsigned long window, const char* keysymName);

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW client message. False when the window does not
// take part in that protocol or the display cannot be opened.
bool requestClose(const std::string& display, unsigned long window);

// A plain window of the test's own over the rectangle, mapped on top of every other; it stays
// after this call's connection closes, until destroyWindow.
unsigned long createCover(const std::string& display, int x, int y, int width, int height);
bool destroyWindow(const std::string& display, unsigned long window);

// Whether top-level window a lies above top-level window b in the stacking order.
bool isAbove(const std::string& display, unsigned long a, unsigned long b);

} // namespace xclient
