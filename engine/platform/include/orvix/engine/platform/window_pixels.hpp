// The X server's first read of an SDL software window's pixels, moved before the window is
// shown. SDL keeps those pixels in a System V shared-memory segment, and the X server maps
// the segment into its own address space a page at a time on the first request that reads
// it: the first present after the window is mapped, which waits for 900 page faults at
// 1280 x 720 (15 to 25 ms where faults are slow, as under a hypervisor that shadows page
// tables). Owns no window; the caller owns the SDL window and calls this on SDL's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct SDL_Window;

namespace orvix::engine::platform {

/// The id of the System V shared-memory segment mapped at `address`, from a /proc/<pid>/maps
/// listing (the segment's id is the inode of its mapping); nothing when the address is in no
/// mapping or in one of another kind.
std::optional<int> shared_segment_at(std::string_view maps, std::uintptr_t address);

/// The narrowest strip, in pixels from the left edge, whose rows touch every page of an
/// image `pitch` bytes a row with `bytes_per_pixel`, at most `width`.
int page_touching_strip(int width, int pitch, int bytes_per_pixel, int page_size);

/// Has the X server read the window's pixels once, into a scratch pixmap, so that its
/// mapping of them is complete before the window shows. Queued, not waited for: the server
/// faults the pages in while the first frame is built. False, and nothing queued, when the
/// window is not an X11 window with SDL's shared-memory surface.
bool warm_window_pixels(SDL_Window* window);

}  // namespace orvix::engine::platform
