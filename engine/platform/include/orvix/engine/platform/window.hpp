// The window shell's interface: the primary window's operations, its state, this frame's raw
// input, the drawing target and the frame pacing. Owns the contract both backends (SDL2 and
// headless) keep; does not own what is drawn (the UI layer) or how input is interpreted.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::engine::platform {

using Nanos = std::chrono::nanoseconds;

/// How the primary window is created. The defaults are the framework's; every launcher window
/// is fixed-size.
struct WindowSettings {
  std::string title = "App";
  int width = 1280;
  int height = 720;
  bool resizable = false;
  bool decorations = true;
  bool centred = true;
  bool focused = true;
  bool visible = true;
  bool vsync = true;
  /// Background drawn where nothing else is, as sRGB components 0..1.
  float clear_r = 0.0f, clear_g = 0.0f, clear_b = 0.0f;
};

/// The pointer shapes the launcher uses.
enum class CursorIcon : std::uint8_t { Arrow, PointingHand, TextBeam };

/// Names of the renderer in use, for the device report.
struct RendererInfo {
  /// SDL's renderer name ("opengl", "opengles2", "software", ...).
  std::string backend;
  /// The GPU's name when the renderer drives one (GL_RENDERER for OpenGL); none for software.
  std::optional<std::string> adapter;
};

/// The primary window's operations. Every call is a no-op (or an error) while the native window
/// does not exist yet; `exists` tells.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  /// Creates the native window (hidden; it is shown after its first frame is drawn). Error: the
  /// reason, such as a missing display.
  virtual Expected<Ok, std::string> create() = 0;
  [[nodiscard]] virtual bool exists() const = 0;

  /// Moves the events that arrived since the last call into `out`, in arrival order.
  virtual void poll_events(std::vector<SDL_Event>& out) = 0;
  /// Waits up to `timeout` for an event (without taking it); true when one is pending.
  virtual bool wait_event(Nanos timeout) = 0;

  /// The renderer to draw into (null before `create`).
  virtual SDL_Renderer* renderer() = 0;
  /// Shows what was drawn since the last present.
  virtual void present() = 0;
  /// Shows what was drawn since the last present when nothing outside `changed` was: a backend
  /// whose output keeps its pixels sends the window system that part alone.
  virtual void present_part(const SDL_Rect& changed) {
    (void)changed;
    present();
  }
  /// Whether what the renderer draws into keeps its pixels from one present to the next, so a
  /// frame may be drawn in part straight into it (a software renderer drawing into the window's
  /// own surface). False where presents swap buffers.
  [[nodiscard]] virtual bool keeps_output() const { return false; }
  [[nodiscard]] virtual RendererInfo renderer_info() const = 0;
  /// The display's refresh period, or nothing when the system does not say (Xvfb reports 0 Hz).
  [[nodiscard]] virtual std::optional<Nanos> refresh_period() const = 0;
  /// The pixel format of what the renderer draws into, for targets that must blend exactly as
  /// the output does.
  [[nodiscard]] virtual std::uint32_t pixel_format() const { return SDL_PIXELFORMAT_ARGB8888; }

  virtual void minimise() = 0;
  virtual void restore() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  /// Raises the window above others and gives it the keyboard focus.
  virtual void raise_and_focus() = 0;
  /// Starts an interactive move of the window by the pointer (a title-bar drag), from a press
  /// of the left button that is being held.
  virtual void start_drag() = 0;
  /// Sets the window icon from RGBA pixels (row-major, 4 bytes per pixel). Error: the reason.
  virtual Expected<Ok, std::string> set_icon(std::span<const std::uint8_t> rgba, int width, int height) = 0;
  virtual void set_cursor(CursorIcon icon) = 0;
  /// The clipboard's text. Error: the reason (an empty clipboard reads as an error too: SDL
  /// cannot tell the two apart).
  virtual Expected<std::string, std::string> clipboard_text() = 0;
  virtual Expected<Ok, std::string> set_clipboard_text(std::string_view text) = 0;
};

/// Resource: the primary window. Systems call operations through it: `primary->minimise()`.
struct PrimaryWindow {
  std::shared_ptr<WindowBackend> backend;
  WindowBackend* operator->() const { return backend.get(); }
  [[nodiscard]] bool exists() const { return backend && backend->exists(); }
};

/// Resource: the window's state as of this frame's input.
struct WindowInfo {
  /// Logical size (layout units) and physical size (pixels) of the drawable area.
  float logical_width = 0, logical_height = 0;
  int physical_width = 0, physical_height = 0;
  /// Physical pixels per logical pixel, as the system reports it.
  float scale_factor = 1.0f;
  /// A scale factor that replaces the system's when set.
  std::optional<float> scale_factor_override;
  bool focused = false;
  bool visible = false;
  bool minimised = false;
  /// The pointer's position in logical pixels, or nothing while it is outside the window.
  std::optional<std::pair<float, float>> cursor;

  [[nodiscard]] float effective_scale() const { return scale_factor_override.value_or(scale_factor); }
  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

/// Resource: this frame's raw window-system events, in arrival order (filled in the Input stage,
/// replaced every frame). The UI layer turns them into keyboard, pointer and wheel input.
struct RawInput {
  std::vector<SDL_Event> events;
};

/// Resource: the drawing target of this frame. A drawing pass draws when something visible
/// changed or `redraw_requested` is set, and then sets `drawn`; the frame is presented only when
/// something was drawn.
struct Canvas {
  SDL_Renderer* renderer = nullptr;
  /// The window asked for a full redraw (first frame, shown, exposed, restored, resized, or the
  /// renderer lost its target). Cleared after the frame's present.
  bool redraw_requested = true;
  /// The window system lost what it showed of the window (shown, exposed) while the output kept
  /// its pixels: they are still right, and the frame's present sends all of them, whether or not
  /// anything was drawn. Cleared after that present.
  bool present_whole = false;
  /// Set by whoever drew this frame.
  bool drawn = false;
  /// The clear colour as 8-bit sRGB.
  std::uint8_t clear_r = 0, clear_g = 0, clear_b = 0;
  /// The output's pixel format (a kept frame is made in it, so that it blends as the output).
  std::uint32_t pixel_format = SDL_PIXELFORMAT_ARGB8888;
  /// Frames presented so far.
  std::uint64_t presents = 0;
  /// Set by whoever drew this frame in part: the only pixels it changed. The present then sends
  /// that part alone; cleared after it.
  std::optional<SDL_Rect> changed;
};

/// Event: the window manager or the user asked to close the window. The framework answers with
/// `AppExit`.
struct WindowCloseRequested {};

/// How often frames run.
struct PacingMode {
  enum class Kind : std::uint8_t {
    /// A frame every display refresh (1/60 s when the system reports no refresh rate).
    Continuous,
    /// At most one frame per `interval`; events wait for the next frame.
    Throttled,
    /// The next frame as soon as an event arrives, or after `interval` without one.
    WaitForEvents,
  };
  Kind kind = Kind::Continuous;
  Nanos interval{16'666'667};
  friend bool operator==(const PacingMode&, const PacingMode&) = default;

  static PacingMode continuous() { return {Kind::Continuous, Nanos(16'666'667)}; }
  static PacingMode throttled(Nanos interval) { return {Kind::Throttled, interval}; }
  static PacingMode wait_for_events(Nanos timeout) { return {Kind::WaitForEvents, timeout}; }
};

/// Resource: the frame pacing, which systems may read and replace. Default: continuous while the
/// window has focus, at most about 60 frames per second while it has not.
struct FramePacing {
  PacingMode focused = PacingMode::continuous();
  PacingMode unfocused = PacingMode::throttled(Nanos(16'666'667));
  friend bool operator==(const FramePacing&, const FramePacing&) = default;
};

/// Resource: names of the renderer, filled once the window exists.
struct RendererNames {
  std::optional<RendererInfo> info;
};

}  // namespace orvix::engine::platform
