// Keyboard, mouse-button, cursor and wheel input as the UI layer derives it from the window's raw
// events. Owns the logical-key mapping and the merge of SDL's key-down with its text event;
// does not own the raw event pump (the platform's) or any shortcut.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvix/engine/platform/window.hpp"

namespace orvix::engine::ui {

/// Keys known by meaning. `Other` covers every key without text that has no entry of its own
/// (its SDL name is in `LogicalKey::name`), such as the copy, cut and paste keys.
enum class NamedKey : std::uint8_t {
  Enter,
  Space,
  Tab,
  Escape,
  Backspace,
  Delete,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  ArrowDown,
  Home,
  End,
  PageUp,
  PageDown,
  Copy,
  Cut,
  Paste,
  Other,
};

/// A key by meaning: the character it typed, or a named key.
struct LogicalKey {
  /// UTF-8 text of a character key (one character, or what the input method committed).
  std::optional<std::string> character;
  /// The named key when `character` is empty.
  NamedKey named = NamedKey::Other;
  /// SDL's name of the key, for `NamedKey::Other`.
  std::string name;
  [[nodiscard]] bool is(NamedKey k) const { return !character && named == k; }
  friend bool operator==(const LogicalKey&, const LogicalKey&) = default;
};

/// Resource: physical keys held down, read from key presses and releases (not from modifier
/// flags, which many X11 layouts use to report AltGr as something else).
struct KeysHeld {
  bool control_left = false;
  bool control_right = false;
  bool shift_left = false;
  bool shift_right = false;
  bool alt_right = false;
  [[nodiscard]] bool control() const { return control_left || control_right; }
  [[nodiscard]] bool shift() const { return shift_left || shift_right; }
  friend bool operator==(const KeysHeld&, const KeysHeld&) = default;
};

/// Event: one key press or release, in arrival order.
struct KeyboardInput {
  LogicalKey key;
  bool pressed = true;
  /// A press repeated by the keyboard's auto-repeat.
  bool repeat = false;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  /// The keys held right after this event. A whole chord (Control down, A, Control up) can
  /// arrive within one frame, after which the `KeysHeld` resource already shows it released:
  /// shortcuts read the modifiers here.
  KeysHeld held;
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

enum class MouseButton : std::uint8_t { Left, Middle, Right, Back, Forward };

/// Resource: mouse buttons this frame.
struct MouseButtons {
  struct State {
    bool just_pressed = false;
    bool pressed = false;
    bool just_released = false;
    friend bool operator==(const State&, const State&) = default;
  };
  std::array<State, 5> buttons{};
  [[nodiscard]] const State& operator[](MouseButton b) const { return buttons[static_cast<std::size_t>(b)]; }
  [[nodiscard]] bool just_pressed(MouseButton b) const { return (*this)[b].just_pressed; }
  [[nodiscard]] bool pressed(MouseButton b) const { return (*this)[b].pressed; }
  [[nodiscard]] bool just_released(MouseButton b) const { return (*this)[b].just_released; }
  friend bool operator==(const MouseButtons&, const MouseButtons&) = default;
};

/// Resource: the pointer in the window this frame, or nothing while it is outside.
struct CursorPosition {
  std::optional<std::pair<float, float>> logical;
  std::optional<std::pair<float, float>> physical;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

/// Event: one turn of the wheel (positive y away from the user).
struct MouseWheel {
  enum class Unit : std::uint8_t { Line, Pixel };
  Unit unit = Unit::Line;
  float x = 0.0F;
  float y = 0.0F;
};

/// Resource: the pointer shape wanted this frame. Systems set it every frame (in Update or
/// PostUpdate); the UI applies it to the window at the end of the frame and resets it to the
/// arrow.
struct CursorIconRequest {
  platform::CursorIcon icon = platform::CursorIcon::Arrow;
};

/// Turns one frame's raw events into keyboard events in arrival order, updating `held` and
/// giving each event the keys held at its moment.
/// A key-down followed by its text event becomes one press carrying the text; with Control held
/// (and right Alt not), a letter key's character is its layout name in lower case.
std::vector<KeyboardInput> keyboard_events(std::span<const SDL_Event> events, KeysHeld& held);

}  // namespace orvix::engine::ui
