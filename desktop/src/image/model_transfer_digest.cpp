#include "image/model_transfer_digest.hpp"

#include "core/program_log.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor {

struct StreamingDigest::Hashing {
    Sha256Stream hash;
    std::vector<char> buffer = std::vector<char>(1024 * 1024);
    std::uint64_t done = 0;
};

StreamingDigest::StreamingDigest(const UniqueFd& fd, std::uint64_t prefix_bytes)
    : written_(prefix_bytes),
      // A duplicate of the caller's descriptor (the same open file), so the
      // file is still readable when the caller closes its own early. A copy
      // that failed reads nothing, and the digest fails as unreadable.
      fd_(duplicate(fd).value_or(UniqueFd())), hashing_(std::make_unique<Hashing>()),
      worker_([this] { run(); }) {}

StreamingDigest::~StreamingDigest() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void StreamingDigest::wrote(std::uint64_t bytes) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        written_ += bytes;
        wake = waiting_ && written_ - hashed_ >= kReadAheadBytes;
    }
    if (wake)
        changed_.notify_one();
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

bool StreamingDigest::hash_until(std::uint64_t until) {
    Hashing& h = *hashing_;
    while (h.done < until) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(h.buffer.size(), until - h.done));
        const auto got = read_at(fd_, h.buffer.data(), want, h.done);
        if (!got || *got == 0)
            return false;
        h.hash.update(std::string_view(h.buffer.data(), *got));
        h.done += *got;
    }
    return true;
}

void StreamingDigest::run() {
    try {
        for (;;) {
            std::uint64_t until = 0;
            bool last = false;
            {
                std::unique_lock lock(mutex_);
                hashed_ = hashing_->done;
                waiting_ = true;
                changed_.wait(lock, [&] {
                    return stopping_ || closing_ || written_ - hashed_ >= kReadAheadBytes ||
                           (hashed_ == 0 && written_ > 0);
                });
                waiting_ = false;
                if (stopping_)
                    return;
                until = written_;
                last = closing_;
            }
            if (!hash_until(until)) {
                std::lock_guard lock(mutex_);
                failure_ = DigestFailure::read_failed;
                return;
            }
            if (last) {
                const Sha256Digest digest = hashing_->hash.finish();
                std::lock_guard lock(mutex_);
                digest_ = to_lower_hex(digest.data(), digest.size());
                return;
            }
        }
    } catch (...) {
        log_fault("the model download digest worker ended with an exception");
        std::lock_guard lock(mutex_);
        failure_ = DigestFailure::worker_interrupted;
    }
}

} // namespace kelvanor
