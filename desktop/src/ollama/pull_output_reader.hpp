#pragma once
// What one output pipe of a model pull turns into: the raw text kept in the
// stream's tail, and each new progress line handed to the pull's events.
#include "ollama/output_tail.hpp"
#include "ollama/pull_progress_events.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvanor {

class PullOutputReader {
  public:
    static constexpr std::size_t kReadBytes = 512;

    PullOutputReader(std::shared_ptr<PullProgressEvents> events, std::shared_ptr<OutputTail> tail);

    // Bytes as the pipe delivered them, handled as successive reads of at
    // most kReadBytes. Each read is decoded on its own: a line or character
    // cut at a read boundary is two pieces, never carried over.
    void on_bytes(std::string_view bytes);
    // The pipe could not be read any further.
    void on_read_error(std::string_view reason);

  private:
    void on_read(std::string_view bytes);

    std::shared_ptr<PullProgressEvents> events_;
    std::shared_ptr<OutputTail> tail_;
    std::string last_sent_;
};

} // namespace kelvanor
