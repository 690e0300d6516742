// The logical-key mapping. SDL sends a key-down and, for keys that type, a text event right
// after it; the two become one event here so that a consumer sees each press once.
#include "orvix/engine/ui/input.hpp"

#include <algorithm>
#include <cctype>

namespace orvix::engine::ui {
namespace {

struct NamedEntry {
  SDL_Keycode sym;
  NamedKey key;
};

// Keys with a meaning of their own, whether or not they also type a character.
constexpr NamedEntry k_named[] = {
    {SDLK_RETURN, NamedKey::Enter},       {SDLK_KP_ENTER, NamedKey::Enter},   {SDLK_RETURN2, NamedKey::Enter},
    {SDLK_SPACE, NamedKey::Space},        {SDLK_TAB, NamedKey::Tab},          {SDLK_ESCAPE, NamedKey::Escape},
    {SDLK_BACKSPACE, NamedKey::Backspace}, {SDLK_DELETE, NamedKey::Delete},   {SDLK_LEFT, NamedKey::ArrowLeft},
    {SDLK_RIGHT, NamedKey::ArrowRight},   {SDLK_UP, NamedKey::ArrowUp},       {SDLK_DOWN, NamedKey::ArrowDown},
    {SDLK_HOME, NamedKey::Home},          {SDLK_END, NamedKey::End},          {SDLK_PAGEUP, NamedKey::PageUp},
    {SDLK_PAGEDOWN, NamedKey::PageDown},  {SDLK_COPY, NamedKey::Copy},        {SDLK_CUT, NamedKey::Cut},
    {SDLK_PASTE, NamedKey::Paste},
};

std::optional<NamedKey> named_of(SDL_Keycode sym) {
  for (const auto& e : k_named)
    if (e.sym == sym) return e.key;
  return std::nullopt;
}

/// Number of UTF-8 scalars in `s`.
std::size_t scalar_count(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

/// The key's layout name as a character (lower case), when the name is one character.
std::optional<std::string> layout_character(SDL_Keycode sym) {
  std::string name = SDL_GetKeyName(sym);
  if (name.empty() || scalar_count(name) != 1) return std::nullopt;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

LogicalKey key_without_text(SDL_Keycode sym) {
  LogicalKey k;
  if (auto n = named_of(sym)) {
    k.named = *n;
    k.name = SDL_GetKeyName(sym);
    return k;
  }
  if (auto c = layout_character(sym)) {
    k.character = std::move(c);
    return k;
  }
  k.named = NamedKey::Other;
  k.name = SDL_GetKeyName(sym);
  return k;
}

void update_held(KeysHeld& held, SDL_Scancode sc, bool down) {
  switch (sc) {
    case SDL_SCANCODE_LCTRL: held.control_left = down; break;
    case SDL_SCANCODE_RCTRL: held.control_right = down; break;
    case SDL_SCANCODE_LSHIFT: held.shift_left = down; break;
    case SDL_SCANCODE_RSHIFT: held.shift_right = down; break;
    case SDL_SCANCODE_RALT: held.alt_right = down; break;
    default: break;
  }
}

}  // namespace

std::vector<KeyboardInput> keyboard_events(std::span<const SDL_Event> events, KeysHeld& held) {
  std::vector<KeyboardInput> out;
  std::optional<KeyboardInput> pending;
  SDL_Keycode pending_sym = SDLK_UNKNOWN;
  auto flush = [&] {
    if (pending) out.push_back(std::move(*pending));
    pending.reset();
  };
  for (const SDL_Event& e : events) {
    switch (e.type) {
      case SDL_KEYDOWN: {
        flush();
        update_held(held, e.key.keysym.scancode, true);
        KeyboardInput ev;
        ev.pressed = true;
        ev.repeat = e.key.repeat != 0;
        ev.scancode = e.key.keysym.scancode;
        ev.key = key_without_text(e.key.keysym.sym);
        ev.held = held;
        pending = std::move(ev);
        pending_sym = e.key.keysym.sym;
        break;
      }
      case SDL_TEXTINPUT: {
        const std::string text = e.text.text;
        if (!pending) {
          // Text without a key press of its own (an input method's commit).
          KeyboardInput ev;
          ev.key.character = text;
          ev.held = held;
          out.push_back(std::move(ev));
          break;
        }
        const bool named = named_of(pending_sym).has_value();
        const bool shortcut = held.control() && !held.alt_right && layout_character(pending_sym);
        if (!named && !shortcut) {
          pending->key.character = text;
          pending->key.name.clear();
        }
        flush();
        break;
      }
      case SDL_KEYUP: {
        flush();
        update_held(held, e.key.keysym.scancode, false);
        KeyboardInput ev;
        ev.pressed = false;
        ev.scancode = e.key.keysym.scancode;
        ev.key = key_without_text(e.key.keysym.sym);
        ev.held = held;
        out.push_back(std::move(ev));
        break;
      }
      default:
        break;
    }
  }
  flush();
  return out;
}

}  // namespace orvix::engine::ui
