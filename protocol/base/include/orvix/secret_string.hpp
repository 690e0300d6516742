// The zeroing string type for secrets: passwords, codes, tickets, tokens and key material.
// Owns its heap buffer and wipes it on every release; it deliberately has no implicit
// conversion to std::string, so a secret cannot slip into an ordinary string by accident.
#pragma once

#include <sodium.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace orvix {

/// Allocator that overwrites every block with zeros before giving it back, so that growth and
/// destruction of a container never leave a copy of its contents in freed memory.
template <class T>
struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() noexcept = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    sodium_memzero(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  friend bool operator==(const ZeroingAllocator&, const ZeroingAllocator&) noexcept { return true; }
};

/// Byte buffer whose storage is wiped whenever it is released.
using SecretBytes = std::vector<unsigned char, ZeroingAllocator<unsigned char>>;

/// UTF-8 text held in a buffer that is zeroed on release (no small-string optimisation, whose
/// inline buffer an allocator could never wipe). Positions are byte offsets.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) { assign(text); }
  SecretString(const SecretString&) = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  /// Replaces the contents; the previous contents are overwritten before the new ones land.
  void assign(std::string_view text) {
    wipe();
    bytes_.reserve(text.size() + 1);
    bytes_.assign(text.begin(), text.end());
  }
  void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void push_back(char c) { bytes_.push_back(c); }
  /// Inserts at byte offset `pos` (clamped to the size).
  void insert(std::size_t pos, std::string_view text) {
    pos = std::min(pos, bytes_.size());
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(pos), text.begin(), text.end());
  }
  /// Removes `count` bytes from `pos`; the freed tail is zeroed.
  void erase(std::size_t pos, std::size_t count) {
    if (pos >= bytes_.size()) return;
    count = std::min(count, bytes_.size() - pos);
    auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(pos);
    std::move(first + static_cast<std::ptrdiff_t>(count), bytes_.end(), first);
    std::size_t new_size = bytes_.size() - count;
    sodium_memzero(bytes_.data() + new_size, count);
    bytes_.resize(new_size);
  }
  /// Zeroes the contents and leaves the string empty (capacity stays, already wiped).
  void wipe() noexcept {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  void clear() noexcept { wipe(); }

  [[nodiscard]] std::string_view view() const noexcept { return {bytes_.data(), bytes_.size()}; }
  [[nodiscard]] const char* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] char* data() noexcept { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
  [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
  void resize(std::size_t n) {
    if (n < bytes_.size()) {
      erase(n, bytes_.size() - n);
    } else {
      bytes_.resize(n, '\0');
    }
  }

  friend bool operator==(const SecretString& a, const SecretString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SecretString& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  std::vector<char, ZeroingAllocator<char>> bytes_;
};

}  // namespace orvix
