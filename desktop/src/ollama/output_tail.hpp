#pragma once
// The last few thousand characters of one output stream of a running child,
// shared between the stream's reader thread and the code that waits for the
// child. Memory stays flat however long the child writes.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvanor {

class OutputTail {
  public:
    static constexpr std::size_t kMaxChars = 4000;

    // Appends `chunk` unchanged unless it is only white space, then keeps the
    // last kMaxChars characters.
    void append(std::string_view chunk);
    // The kept text, trimmed of surrounding white space.
    std::string read_trimmed() const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
    std::size_t chars_ = 0;
};

} // namespace kelvanor
