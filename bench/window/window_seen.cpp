// The start-up benchmarks' stopwatch: waits until a viewable window with the given name exists
// and prints when it saw it, on CLOCK_MONOTONIC (Python's time.monotonic()), with its id.
//
// Usage: bench_window_seen NAME [TIMEOUT_S]
// Prints "ready" once connected and watching, then "SECONDS WINDOW" when the window is seen;
// exits 1 on time-out. One connection, woken by the root window's structure events (a window
// created, mapped or reparented), so that it answers within a round trip of the window
// appearing: a fresh `xdotool search` a poll costs a process start and a connection each time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool is_viewable_named(Display* display, Window window, std::string_view name) {
  char* title = nullptr;
  if (XFetchName(display, window, &title) == 0 || title == nullptr) return false;
  const bool same = name == title;
  XFree(title);
  if (!same) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/// A viewable window called `name` among the root's children and theirs (a window manager's
/// frame holds the client window), as `xdotool search --onlyvisible --name` finds it.
Window find(Display* display, Window root, std::string_view name) {
  Window found = 0;
  Window parent = 0;
  Window unused = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &unused, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (is_viewable_named(display, children[i], name)) {
      found = children[i];
      break;
    }
    Window* inner = nullptr;
    unsigned int inner_count = 0;
    if (XQueryTree(display, children[i], &unused, &parent, &inner, &inner_count) == 0) continue;
    for (unsigned int j = 0; j < inner_count; ++j) {
      if (is_viewable_named(display, inner[j], name)) {
        found = inner[j];
        break;
      }
    }
    if (inner) XFree(inner);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s NAME [TIMEOUT_S]\n", argv[0]);
    return 2;
  }
  const std::string_view name = argv[1];
  const double limit = argc > 2 ? std::atof(argv[2]) : 20.0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  // Children of a frame are not the root's substructure; their maps still end in the frame's
  // own map, which is.
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const double deadline = monotonic_seconds() + limit;
  while (monotonic_seconds() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (const Window window = find(display, root, name); window != 0) {
      std::printf("%.6f %lu\n", monotonic_seconds(), window);
      return 0;
    }
    // Woken by the next structure event, or after a few milliseconds in case one was missed.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  return 1;
}
