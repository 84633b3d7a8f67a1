#pragma once
// The SHA-256 of a managed partial while it is being written. A thread of its
// own first hashes the kept prefix from disk (read through the descriptor
// the transfer appends with), then every block the transfer hands over right
// after writing it. Blocks wait in a bounded queue, so the network read goes
// on while the digest catches up, and memory stays bounded whatever the size.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kelvanor {

enum class DigestFailure {
    read_failed,        // the kept prefix could not be read back
    worker_interrupted, // the hashing thread itself failed
};

class StreamingDigest {
  public:
    // Starts hashing bytes [0, prefix_bytes) of the file open as `fd`.
    StreamingDigest(const UniqueFd& fd, std::uint64_t prefix_bytes,
                    std::size_t queue_bytes = kDefaultQueueBytes);
    ~StreamingDigest(); // stops the thread without a digest
    StreamingDigest(const StreamingDigest&) = delete;
    StreamingDigest& operator=(const StreamingDigest&) = delete;

    // Hands over a copy of a block just written; waits only while the queue
    // is full.
    void push(std::string_view block);
    // The lower-case hex digest of everything handed over, once the queue is
    // drained.
    Checked<std::string, DigestFailure> finish();

    static constexpr std::size_t kDefaultQueueBytes = 16 * 1024 * 1024;

  private:
    void run(std::uint64_t prefix_bytes);

    std::size_t queue_bytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    bool closing_ = false;  // no more blocks: finish the digest
    bool stopping_ = false; // no digest wanted any more
    std::optional<DigestFailure> failure_;
    std::string digest_;
    UniqueFd prefix_fd_;
    std::thread worker_; // last: starts once the rest is built
};

} // namespace kelvanor
