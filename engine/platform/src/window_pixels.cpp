#include "orvix/engine/platform/window_pixels.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace orvix::engine::platform {

namespace {

std::string read_maps() {
  std::string text;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

/// The next space-separated field of `line` from `at`, which moves past it.
std::string_view next_field(std::string_view line, std::size_t& at) {
  at = std::min(line.find_first_not_of(' ', at), line.size());
  std::size_t end = std::min(line.find(' ', at), line.size());
  std::string_view field = line.substr(at, end - at);
  at = end;
  return field;
}

template <typename T>
bool parse(std::string_view text, T& out, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc{} && end == text.data() + text.size();
}

bool g_refused = false;

int note_refusal(Display*, XErrorEvent*) {
  g_refused = true;
  return 0;
}

}  // namespace

std::optional<int> shared_segment_at(std::string_view maps, std::uintptr_t address) {
  // Lines read "start-end perms offset dev inode path"; System V segments' path is
  // "/SYSV<key>", followed by " (deleted)" once the segment is marked for removal.
  while (!maps.empty()) {
    std::string_view line = maps.substr(0, maps.find('\n'));
    maps.remove_prefix(std::min(line.size() + 1, maps.size()));
    std::size_t at = 0;
    std::string_view range = next_field(line, at);
    std::size_t dash = range.find('-');
    std::uintptr_t start = 0, end = 0;
    if (dash == std::string_view::npos || !parse(range.substr(0, dash), start, 16) ||
        !parse(range.substr(dash + 1), end, 16) || address < start || address >= end)
      continue;
    next_field(line, at);  // permissions
    next_field(line, at);  // offset
    next_field(line, at);  // device
    std::string_view inode = next_field(line, at);
    int id = 0;
    if (!next_field(line, at).starts_with("/SYSV") || !parse(inode, id)) return std::nullopt;
    return id;
  }
  return std::nullopt;
}

int page_touching_strip(int width, int pitch, int bytes_per_pixel, int page_size) {
  // A strip of s bytes a row leaves gaps of pitch - s bytes between what is read; a page
  // fits in no gap shorter than itself.
  int bytes = std::max(1, pitch - page_size + 1);
  return std::clamp((bytes + bytes_per_pixel - 1) / bytes_per_pixel, 1, std::max(width, 1));
}

bool warm_window_pixels(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || !surface->pixels) return false;
  auto id = shared_segment_at(read_maps(), reinterpret_cast<std::uintptr_t>(surface->pixels));
  if (!id) return false;

  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  // The server keeps one mapping per segment, whoever attaches it: attached again here it is
  // the mapping SDL's presents read from.
  XShmSegmentInfo segment{};
  segment.shmid = *id;
  segment.shmaddr = static_cast<char*>(surface->pixels);
  segment.readOnly = True;
  g_refused = false;
  auto* previous = XSetErrorHandler(note_refusal);
  XShmAttach(display, &segment);
  // A round trip: an error of the attach arrives before this reply.
  XWindowAttributes attributes{};
  Status described = XGetWindowAttributes(display, xwindow, &attributes);
  XSetErrorHandler(previous);
  if (g_refused) return false;

  XImage* image = described
                      ? XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                        ZPixmap, segment.shmaddr, &segment, static_cast<unsigned>(surface->w),
                                        static_cast<unsigned>(surface->h))
                      : nullptr;
  bool same_layout = image && image->bytes_per_line == surface->pitch &&
                     image->bits_per_pixel == surface->format->BitsPerPixel;
  if (same_layout) {
    int strip = page_touching_strip(surface->w, surface->pitch, surface->format->BytesPerPixel,
                                    static_cast<int>(::sysconf(_SC_PAGESIZE)));
    Pixmap scratch =
        XCreatePixmap(display, xwindow, static_cast<unsigned>(strip), static_cast<unsigned>(surface->h),
                      static_cast<unsigned>(attributes.depth));
    GC gc = XCreateGC(display, scratch, 0, nullptr);
    XShmPutImage(display, scratch, gc, image, 0, 0, 0, 0, static_cast<unsigned>(strip),
                 static_cast<unsigned>(surface->h), False);
    XFreeGC(display, gc);
    XFreePixmap(display, scratch);
  }
  if (image) {
    image->data = nullptr;  // SDL's pixels
    XFree(image);
  }
  XShmDetach(display, &segment);
  XFlush(display);
  return same_layout;
}

}  // namespace orvix::engine::platform
