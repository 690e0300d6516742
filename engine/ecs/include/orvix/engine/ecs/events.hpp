// Typed, double-buffered events. Owns the buffers and the id sequence; each reader keeps its
// own cursor, so readers never consume events for each other.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace orvix::engine {

/// The event queue of one type, kept as a resource. An event is readable in the frame in which
/// it was sent and in the next one: `update` (run at the start of every frame) drops the older
/// buffer.
template <class E>
struct Events {
  /// Events of the previous frame, with ids from `previous_start`.
  std::vector<E> previous;
  std::uint64_t previous_start = 0;
  /// Events of this frame, with ids from `current_start`.
  std::vector<E> current;
  std::uint64_t current_start = 0;

  void send(E event) { current.push_back(std::move(event)); }
  /// Swaps the buffers: last frame's events are dropped, this frame's become last frame's.
  void update() {
    previous = std::move(current);
    previous_start = current_start;
    current_start = previous_start + previous.size();
    current.clear();
  }
  [[nodiscard]] std::uint64_t end_id() const { return current_start + current.size(); }
  /// The event with an id, which must be in [oldest_id(), end_id()).
  [[nodiscard]] const E& at(std::uint64_t id) const {
    return id < current_start ? previous[id - previous_start] : current[id - current_start];
  }
  [[nodiscard]] std::uint64_t oldest_id() const { return previous_start; }
};

/// Reads the events that its cursor has not passed yet. Each event read moves the cursor past
/// it, so a reader that stops early leaves the rest for its next run.
template <class E>
class EventReader {
 public:
  EventReader(const Events<E>* events, std::uint64_t* cursor) : events_(events), cursor_(cursor) {
    if (events_ && *cursor_ < events_->oldest_id()) *cursor_ = events_->oldest_id();
  }

  /// The next unread event, or null when there is none.
  const E* next() {
    if (!events_ || *cursor_ >= events_->end_id()) return nullptr;
    return &events_->at((*cursor_)++);
  }
  [[nodiscard]] std::size_t size() const {
    return events_ ? static_cast<std::size_t>(events_->end_id() - *cursor_) : 0;
  }
  [[nodiscard]] bool empty() const { return size() == 0; }
  /// Marks every pending event as read.
  void clear() {
    if (events_) *cursor_ = events_->end_id();
  }

  class iterator {
   public:
    iterator(EventReader* r, bool end) : r_(r), end_(end) {}
    const E& operator*() const { return r_->events_->at((*r_->cursor_)++); }
    iterator& operator++() { return *this; }
    bool operator==(const iterator& o) const { return done() == o.done(); }

   private:
    [[nodiscard]] bool done() const { return end_ || r_->empty(); }
    EventReader* r_;
    bool end_;
  };
  iterator begin() { return iterator(this, false); }
  iterator end() { return iterator(this, true); }

 private:
  const Events<E>* events_;
  std::uint64_t* cursor_;
};

/// Sent by any system to end the application after the current frame; the process then exits
/// with status 0.
struct AppExit {};

}  // namespace orvix::engine
