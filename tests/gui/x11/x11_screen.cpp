/*
 * Helpers that let a test act on the X server from outside the program. Each one touching the
 * display opens its own connection, does its work and closes it, so nothing is shared between
 * calls but what stays on the server, such as root properties. Closing also flushes the queued
 * requests, so no helper needs a flush of its own. The last two helpers run a shell command and
 * turn the window system's loop until a condition holds.
 */
#include "tests/gui/x11/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace x11_test {

std::vector<std::uint8_t> grab_screen(int x, int y, int w, int h) {
  std::vector<std::uint8_t> out;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return out;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (image != nullptr) {
    // The cast comes first, so the product is computed in size_t and not in int.
    out.resize(std::size_t(w) * h * 4);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // A pixel value of 0x204060 is stored as the bytes 60, 40, 20, FF in hexadecimal.
        const unsigned long p = XGetPixel(image, i, j);
        // Rows are packed without padding: with w = 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 =
        // 92.
        std::uint8_t* o = &out[(std::size_t(j) * w + i) * 4];
        // The 24-bit TrueColor visual of the test screen: red, green, blue in bytes 2, 1, 0.
        o[0] = std::uint8_t(p & 0xFF);
        o[1] = std::uint8_t((p >> 8) & 0xFF);
        o[2] = std::uint8_t((p >> 16) & 0xFF);
        o[3] = 255;
      }
    // Frees the pixel data together with the XImage structure.
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

bool set_root_colour(rgb c) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  // {32, 64, 96} gives 0x204060. The parts are not masked, so each must lie in 0..255 or it spills
  // into its neighbour.
  const unsigned long pixel = (unsigned long)(c.r) << 16 | (unsigned long)(c.g) << 8 | (unsigned long)(c.b);
  XSetWindowBackground(d, root, pixel);
  // A new background does not repaint what is already shown; clearing the window does.
  XClearWindow(d, root);
  // A one-pixel picture of the colour, left on the server after this connection closes.
  const Pixmap pixmap = XCreatePixmap(d, root, 1, 1, unsigned(DefaultDepth(d, DefaultScreen(d))));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XSetForeground(d, gc, pixel);
  XFillRectangle(d, pixmap, gc, 0, 0, 1, 1);
  XFreeGC(d, gc);
  // Both properties name the same pixmap, which is therefore not freed here.
  for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
    XChangeProperty(d, root, XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
  // Must precede the close: under the default mode the server would free the pixmap while the
  // properties still name it.
  XSetCloseDownMode(d, RetainPermanent);
  XCloseDisplay(d);
  return true;
}

bool set_showing_desktop(bool on) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  // Xlib reads format 32 data as an array of long, even where long has 64 bits.
  const long value = on ? 1 : 0;
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SHOWING_DESKTOP", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XCloseDisplay(d);
  return true;
}

bool send_close_request(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. A nonzero
  // result says only that the event was sent, not that the window closed.
  const Status sent = XSendEvent(d, window, False, NoEventMask, &ev);
  XCloseDisplay(d);
  return sent != 0;
}

bool set_work_area(int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  // The check window must outlive this connection, as a window manager's would.
  XSetCloseDownMode(d, RetainPermanent);
  // Placed off the screen and never mapped; only its identifier matters.
  const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom check_atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // The check window must name itself too, so that a reader can tell a live window from a stale
  // identifier left on the root.
  for (const Window on : {root, check})
    XChangeProperty(d, on, check_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  const long supported[] = {long(XInternAtom(d, "_NET_WORKAREA", False)),
                            long(XInternAtom(d, "_NET_CURRENT_DESKTOP", False))};
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  const long desktop = 0;
  XChangeProperty(d, root, XInternAtom(d, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  // Four values per desktop; one desktop is described, so four in all.
  const long area[] = {x, y, w, h};
  XChangeProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XCloseDisplay(d);
  return true;
}

bool clear_work_area() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  // Deleting a property that is not there has no effect, so this may run without an earlier
  // set_work_area.
  for (const char* name :
       {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CURRENT_DESKTOP", "_NET_WORKAREA"})
    XDeleteProperty(d, root, XInternAtom(d, name, False));
  XCloseDisplay(d);
  return true;
}

std::string run(const std::string& command, bool* ok) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok != nullptr) *ok = false;
    return out;
  }
  char buffer[512];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Waits for the command to end, so it comes after the output is read to its end. The status is 0
  // only for a normal exit with code 0; an unknown command makes the shell exit with 127.
  const int status = pclose(pipe);
  if (ok != nullptr) *ok = status == 0;
  return out;
}

// The condition is tested first, so the loop does not run when it already holds. done() is called
// repeatedly and must tolerate that.
bool run_until(platform::window_system& ws, const std::function<bool()>& done, std::uint32_t timeout_ms) {
  if (done()) return true;
  const platform::timer_id poll = ws.start_timer(10, [&] {
    if (done()) ws.quit_loop();
  });
  const platform::timer_id limit = ws.call_once(timeout_ms, [&] { ws.quit_loop(); });
  ws.run_loop();
  // Both callbacks capture locals by reference, so the timers must not outlive this call.
  ws.stop_timer(poll);
  ws.stop_timer(limit);
  // Asked afresh, so a condition that came true just as the limit fired still counts.
  return done();
}

}  // namespace x11_test
