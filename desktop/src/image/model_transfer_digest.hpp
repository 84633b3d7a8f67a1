#pragma once
// The SHA-256 of a managed partial while it is being written. A thread of its
// own reads the file back through the descriptor the transfer appends with
// and hashes it as it grows: first the kept prefix, then each stretch the
// transfer reports written. The writing thread hands over no bytes, only how
// far the file has grown, so it neither copies a block nor waits for the
// digest; memory stays one read buffer whatever the size, and the digest is
// of the very bytes that will be renamed into place.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kelvanor {

enum class DigestFailure {
    read_failed,        // the file could not be read back
    worker_interrupted, // the hashing thread itself failed
};

class StreamingDigest {
  public:
    // Starts hashing bytes [0, prefix_bytes) of the file open as `fd`.
    StreamingDigest(const UniqueFd& fd, std::uint64_t prefix_bytes);
    ~StreamingDigest(); // stops the thread without a digest
    StreamingDigest(const StreamingDigest&) = delete;
    StreamingDigest& operator=(const StreamingDigest&) = delete;

    // `bytes` more were written at the end of the file.
    void wrote(std::uint64_t bytes);
    // The lower-case hex digest of the file's first bytes, up to all those
    // reported written, once the thread has read them.
    Checked<std::string, DigestFailure> finish();

    // The thread waits for this much new data (or the end) before it reads,
    // so the writer wakes it seldom.
    static constexpr std::uint64_t kReadAheadBytes = 4 * 1024 * 1024;

  private:
    void run();
    // Hashes the file up to `until`; false on a read failure.
    bool hash_until(std::uint64_t until);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0; // bytes of the file that may be read
    std::uint64_t hashed_ = 0;  // read by the thread (its own, published under the lock)
    bool waiting_ = false;      // the thread sleeps until more is written
    bool closing_ = false;      // no more writes: finish the digest
    bool stopping_ = false;     // no digest wanted any more
    std::optional<DigestFailure> failure_;
    std::string digest_;
    UniqueFd fd_;
    struct Hashing;
    std::unique_ptr<Hashing> hashing_;
    std::thread worker_; // last: starts once the rest is built
};

} // namespace kelvanor
