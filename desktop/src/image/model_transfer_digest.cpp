#include "image/model_transfer_digest.hpp"

#include "core/program_log.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor {

StreamingDigest::StreamingDigest(const UniqueFd& fd, std::uint64_t prefix_bytes,
                                 std::size_t queue_bytes)
    : queue_bytes_(queue_bytes),
      // A duplicate of the caller's descriptor (the same open file), so the
      // prefix is still readable when the caller closes its own early.
      // A copy that failed reads nothing, and the prefix fails as unreadable.
      prefix_fd_(prefix_bytes > 0 ? duplicate(fd).value_or(UniqueFd()) : UniqueFd()),
      worker_([this, prefix_bytes] { run(prefix_bytes); }) {}

StreamingDigest::~StreamingDigest() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void StreamingDigest::push(std::string_view block) {
    std::unique_lock lock(mutex_);
    // A block larger than the whole queue still passes once the queue is empty.
    changed_.wait(lock, [&] {
        return stopping_ || failure_ || queued_bytes_ == 0 ||
               queued_bytes_ + block.size() <= queue_bytes_;
    });
    if (stopping_ || failure_)
        return;
    queue_.emplace_back(block);
    queued_bytes_ += block.size();
    lock.unlock();
    changed_.notify_all();
}

Checked<std::string, DigestFailure> StreamingDigest::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    if (failure_)
        return std::unexpected(*failure_);
    return digest_;
}

void StreamingDigest::run(std::uint64_t prefix_bytes) {
    try {
        Sha256Stream hash;
        std::vector<char> buffer(1024 * 1024);
        for (std::uint64_t done = 0; done < prefix_bytes;) {
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size(), prefix_bytes - done));
            const auto got = read_at(prefix_fd_, buffer.data(), want, done);
            if (!got || *got == 0) {
                std::lock_guard lock(mutex_);
                failure_ = DigestFailure::read_failed;
                changed_.notify_all();
                return;
            }
            hash.update(std::string_view(buffer.data(), *got));
            done += *got;
        }
        for (;;) {
            std::string block;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || closing_ || !queue_.empty(); });
                if (stopping_)
                    return;
                if (queue_.empty()) {
                    const Sha256Digest digest = hash.finish();
                    digest_ = to_lower_hex(digest.data(), digest.size());
                    return;
                }
                block = std::move(queue_.front());
                queue_.pop_front();
                queued_bytes_ -= block.size();
            }
            changed_.notify_all();
            hash.update(block);
        }
    } catch (...) {
        log_fault("the model download digest worker ended with an exception");
        std::lock_guard lock(mutex_);
        failure_ = DigestFailure::worker_interrupted;
        changed_.notify_all();
    }
}

} // namespace kelvanor
