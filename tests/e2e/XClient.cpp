/*
 * Talks to an X server as a short-lived client, to look at and act on windows that belong to other
 * processes. The public functions get their connection from one opener and hold it in an owning
 * pointer, so it closes on every return path. Nothing is kept between calls but the process-wide
 * error handler and the window ids the caller holds; those ids are valid on the whole server, so
 * one found over one connection can be used over the next. X errors are swallowed, so failures
 * show only in return values such as an empty vector, id 0 or false.
 */
#include "e2e/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace xclient {

namespace {

// Xlib's default handler ends the process on any error; a vanished window is no reason to.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Xlib has one error handler for the whole process, so it replaces whatever was set before and
// stays set after the connection closes. It is installed before opening, so no request on the new
// connection meets the default handler.
Display* openDisplay(const std::string& name)
{
    XSetErrorHandler(ignoreErrors);
    return XOpenDisplay(name.c_str());
}

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches XCloseDisplay,
// which needs a real connection.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

} // namespace

bool canConnect(const std::string& display)
{
    return DisplayPtr(openDisplay(display)) != nullptr;
}

namespace {

// Gives -1 when the property is missing or is not exactly one 32-bit cardinal. Xlib hands over
// format 32 items as C longs, even where a long has 64 bits, hence the cast to unsigned long.
long pidOf(Display* d, Window w, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Every mapped window of the process down to `depth` levels below w, with its part on the
// screen.
void search(Display* d, Window w, Atom pidAtom, long pid, int depth, std::vector<WindowInfo>& found)
{
    XWindowAttributes attrs;
    // IsViewable also requires the ancestors to be mapped, so a mapped window inside an unmapped
    // frame is left out.
    if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable && pidOf(d, w, pidAtom) == pid) {
        int x = 0, y = 0;
        Window child = 0;
        // The position in attrs is relative to the parent, which may be a frame, so the window's
        // origin is translated to root coordinates.
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        // The part on the screen: without a window manager a maximized window may be larger.
        const int screenW = DisplayWidth(d, DefaultScreen(d));
        const int screenH = DisplayHeight(d, DefaultScreen(d));
        const int left = std::max(x, 0), top = std::max(y, 0);
        // For example, x = -10 and width 1300 on a 1280 wide screen give left 0 and right 1280, so
        // a width of 1280. A window wholly off the screen ends with right <= left or bottom <= top
        // and is not listed.
        const int right = std::min(x + attrs.width, screenW), bottom = std::min(y + attrs.height, screenH);
        if (right > left && bottom > top)
            found.push_back({static_cast<unsigned long>(w), left, top, right - left, bottom - top});
    }
    // A match does not stop the descent. Starting at 2, the search covers the root, its children
    // and its grandchildren.
    if (depth == 0)
        return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        search(d, children[i], pidAtom, pid, depth - 1, found);
    if (children)
        XFree(children);
}

} // namespace

std::vector<WindowInfo> windowsOfProcess(const std::string& display, long pid)
{
    std::vector<WindowInfo> found;
    DisplayPtr d(openDisplay(display));
    if (!d)
        return found;
    const Atom pidAtom = XInternAtom(d.get(), "_NET_WM_PID", False);
    // Without a window manager top-level windows are the root's children; with one, its frames'.
    search(d.get(), DefaultRootWindow(d.get()), pidAtom, pid, 2, found);
    return found;
}

WindowInfo findWindowOfProcess(const std::string& display, long pid)
{
    WindowInfo best;
    // best starts with zero area, so an empty list leaves id 0, and of equally large windows the
    // first one found is kept.
    for (const WindowInfo& w : windowsOfProcess(display, pid))
        if (w.width * w.height > best.width * best.height)
            best = w;
    return best;
}

std::vector<uint32_t> grabScreen(const std::string& display, int x, int y, int width, int height)
{
    std::vector<uint32_t> out;
    DisplayPtr d(openDisplay(display));
    if (!d)
        return out;
    // Only what lies on the screen can be read.
    const int screenW = DisplayWidth(d.get(), DefaultScreen(d.get()));
    const int screenH = DisplayHeight(d.get(), DefaultScreen(d.get()));
    // A rectangle that sticks out is refused whole, not clipped, so a non-empty result has width *
    // height values. On a 1280 wide screen, x = 1000 with width 280 passes and with 281 does not.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > screenW || y + height > screenH)
        return out;
    XImage* img = XGetImage(d.get(), DefaultRootWindow(d.get()), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img)
        return out;
    out.reserve(static_cast<size_t>(width) * height);
    // The pixel at (col, row) lands at index row * width + col. XGetPixel deals with the image's
    // byte order and line padding; the mask drops bits above the low 24.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            out.push_back(static_cast<uint32_t>(XGetPixel(img, col, row) & 0xffffff));
    XDestroyImage(img);
    return out;
}

bool typeKey(const std::string& display, unsigned long window, const char* keysymName)
{
    DisplayPtr d(openDisplay(display));
    if (!d)
        return false;
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = XKeysymToKeycode(d.get(), sym);
    if (sym == NoSymbol || code == 0)
        return false;
    Status ok = 1;
    // Press goes before release, and a press that fails to send stops the release from being sent.
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev = {};
        ev.xkey.type = type;
        ev.xkey.display = d.get();
        ev.xkey.window = window;
        ev.xkey.root = DefaultRootWindow(d.get());
        ev.xkey.subwindow = None;
        ev.xkey.time = CurrentTime;
        ev.xkey.x = ev.xkey.y = ev.xkey.x_root = ev.xkey.y_root = 1;
        ev.xkey.state = 0;
        ev.xkey.keycode = code;
        ev.xkey.same_screen = True;
        ok = ok && XSendEvent(d.get(), window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    // Waits until the server has processed both events, so they are already sent on when the
    // function returns.
    XSync(d.get(), False);
    return ok != 0;
}

bool requestClose(const std::string& display, unsigned long window)
{
    DisplayPtr d(openDisplay(display));
    if (!d)
        return false;
    const Atom protocols = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d.get(), "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int count = 0;
    bool takesPart = false;
    if (XGetWMProtocols(d.get(), window, &list, &count)) {
        for (int i = 0; i < count; ++i)
            takesPart = takesPart || list[i] == deleteWindow;
        XFree(list);
    }
    if (!takesPart)
        return false;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(deleteWindow);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    const Status ok = XSendEvent(d.get(), window, False, NoEventMask, &ev);
    XSync(d.get(), False);
    return ok != 0;
}

unsigned long createCover(const std::string& display, int x, int y, int width, int height)
{
    DisplayPtr d(openDisplay(display));
    if (!d)
        return 0;
    // Kept when the connection closes: the window outlives this call.
    XSetCloseDownMode(d.get(), RetainPermanent);
    const Window w = XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), x, y, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, 0, 0);
    XMapRaised(d.get(), w);
    XSync(d.get(), False);
    return static_cast<unsigned long>(w);
}

bool destroyWindow(const std::string& display, unsigned long window)
{
    DisplayPtr d(openDisplay(display));
    if (!d)
        return false;
    XDestroyWindow(d.get(), window);
    XSync(d.get(), False);
    return true;
}

// A window that is not a direct child of the root, such as one inside a window manager's frame,
// keeps index -1 and makes the answer false. With children 7, 9, 12, a = 12 and b = 7 compare as 2
// > 0, so true.
bool isAbove(const std::string& display, unsigned long a, unsigned long b)
{
    DisplayPtr d(openDisplay(display));
    if (!d)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &n))
        return false;
    // The root's children come bottom first.
    int indexA = -1, indexB = -1;
    for (unsigned int i = 0; i < n; ++i) {
        if (children[i] == a)
            indexA = int(i);
        if (children[i] == b)
            indexB = int(i);
    }
    if (children)
        XFree(children);
    return indexA >= 0 && indexB >= 0 && indexA > indexB;
}

} // namespace xclient
