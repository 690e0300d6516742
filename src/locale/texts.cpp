/*
 * Translates messages and remembers the last 64 results with their key and arguments, so that
 * `message_of` can turn a made text back into the message it came from.
 */
#include "src/locale/texts.hpp"

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "src/locale/locale.hpp"

namespace orvix::launcher::locale {

namespace {

constexpr std::size_t k_remembered = 64;

// The last texts made, newest last, each with its message; shared by every worker thread.
struct Made {
  std::mutex mutex;
  std::deque<std::pair<std::string, base::Error>> texts;
};

Made& made_texts() {
  static Made made;
  return made;
}

}  // namespace

std::string text(std::string_view key, const base::Args& args) {
  std::string made = locale::translate(key, args);
  Made& memory = made_texts();
  std::lock_guard lock(memory.mutex);
  memory.texts.emplace_back(made, base::Error(std::string(key), args));
  // The 65th entry pushes out the oldest, so the memory stays bounded.
  if (memory.texts.size() > k_remembered) memory.texts.pop_front();
  return made;
}

std::optional<base::Error> message_of(std::string_view made) {
  Made& memory = made_texts();
  std::lock_guard lock(memory.mutex);
  // Newest first: when two messages gave the same text, the later one is returned.
  for (auto it = memory.texts.rbegin(); it != memory.texts.rend(); ++it)
    if (it->first == made) return it->second;
  return std::nullopt;
}

}  // namespace orvix::launcher::locale
