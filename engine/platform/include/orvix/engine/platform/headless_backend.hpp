// The headless backend: the same interface as the real window without a display. Owns an
// off-screen RGBA surface with SDL's software renderer, a queue of synthetic events, an
// in-memory clipboard and a record of window operations; for tests.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvix/engine/platform/window.hpp"

namespace orvix::engine::platform {

/// A window that draws into memory. Operations are recorded by name ("minimise", "restore",
/// "show", "hide", "raise_and_focus", "start_drag", "set_icon", "set_cursor") and also change
/// the simulated state that `poll_events` reports as window events.
class HeadlessBackend final : public WindowBackend {
 public:
  explicit HeadlessBackend(const WindowSettings& settings);
  ~HeadlessBackend() override;

  Expected<Ok, std::string> create() override;
  [[nodiscard]] bool exists() const override { return renderer_ != nullptr; }
  void poll_events(std::vector<SDL_Event>& out) override;
  bool wait_event(Nanos) override { return !queue_.empty(); }
  SDL_Renderer* renderer() override { return renderer_; }
  void present() override {
    ++presents_;
    last_part_.reset();
  }
  void present_part(const SDL_Rect& changed) override {
    ++presents_;
    last_part_ = changed;
  }
  [[nodiscard]] bool keeps_output() const override { return keeps_output_; }
  [[nodiscard]] RendererInfo renderer_info() const override { return {"software", std::nullopt}; }
  [[nodiscard]] std::optional<Nanos> refresh_period() const override { return std::nullopt; }
  [[nodiscard]] std::uint32_t pixel_format() const override {
    return surface_ ? surface_->format->format : std::uint32_t{SDL_PIXELFORMAT_RGBA32};
  }
  void minimise() override;
  void restore() override;
  void show() override;
  void hide() override;
  void raise_and_focus() override;
  void start_drag() override { calls_.push_back("start_drag"); }
  Expected<Ok, std::string> set_icon(std::span<const std::uint8_t> rgba, int width, int height) override;
  void set_cursor(CursorIcon icon) override;
  Expected<std::string, std::string> clipboard_text() override;
  Expected<Ok, std::string> set_clipboard_text(std::string_view text) override;

  /// Queues a synthetic event for the next frame's input.
  void push_event(const SDL_Event& event) { queue_.push_back(event); }
  /// The drawn pixels (RGBA32, the window's size).
  [[nodiscard]] SDL_Surface* surface() const { return surface_; }
  /// One pixel as 0xRRGGBBAA.
  [[nodiscard]] std::uint32_t pixel(int x, int y) const;
  /// Writes the drawn pixels as a PNG. Error: the reason.
  Expected<Ok, std::string> save_png(const std::string& path) const;

  [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }
  [[nodiscard]] std::uint64_t presents() const { return presents_; }
  /// The part the last present sent, or none when it sent the whole surface.
  [[nodiscard]] std::optional<SDL_Rect> last_presented_part() const { return last_part_; }
  /// Whether the surface counts as keeping its pixels between presents, as the software
  /// renderer's window surface does (the default); false stands for a renderer whose presents
  /// swap buffers.
  void set_keeps_output(bool keeps) { keeps_output_ = keeps; }
  [[nodiscard]] CursorIcon cursor() const { return cursor_; }
  /// The last icon set, as RGBA bytes.
  [[nodiscard]] const std::vector<std::uint8_t>& icon() const { return icon_; }
  /// Makes clipboard reads fail, to test error paths.
  void set_clipboard_broken(bool broken) { clipboard_broken_ = broken; }

 private:
  void push_window_event(std::uint8_t kind);

  WindowSettings settings_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::deque<SDL_Event> queue_;
  std::vector<std::string> calls_;
  std::vector<std::uint8_t> icon_;
  std::string clipboard_;
  bool clipboard_broken_ = false;
  bool shown_ = false;
  std::uint64_t presents_ = 0;
  std::optional<SDL_Rect> last_part_;
  bool keeps_output_ = true;
  CursorIcon cursor_ = CursorIcon::Arrow;
};

}  // namespace orvix::engine::platform
