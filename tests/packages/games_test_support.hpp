// Helpers shared by the tests of src/packages and src/library: temporary folders, the queue's messages,
// files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/result.hpp"
#include "src/packages/game_task.hpp"

namespace orvix::launcher::packages::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvix-games-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Every message queued so far, oldest first.
inline std::vector<GameTask> drain(GameTasks& tasks) {
  std::vector<GameTask> out;
  while (auto t = tasks.try_recv()) out.push_back(std::move(*t));
  return out;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

/// Whether `got` is the message `want`: the same key, and every text argument `want` gives
/// non-empty equal in `got` (an empty one stands for "any": the system's wording varies).
inline bool is_message(const base::Error& got, const base::Error& want) {
  if (got.key != want.key) return false;
  for (const auto& a : want.args) {
    const auto* text = std::get_if<std::string>(&a.value);
    if (text && text->empty()) continue;
    bool found = false;
    for (const auto& g : got.args) found = found || (g.name == a.name && g.value == a.value);
    if (!found) return false;
  }
  return true;
}

}  // namespace orvix::launcher::packages::test
