#pragma once
// One owned file descriptor, closed when its owner goes away. Moving hands
// the descriptor over; the moved-from owner holds nothing.
#include "core/result.hpp"

#include <utility>

namespace kelvanor {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes the held descriptor (errors ignored) and holds `fd` instead.
    void reset(int fd = -1);

    // Closes now and reports what close itself said: on a file just written,
    // a late write error shows here, so a writer checks it.
    IoResult<void> close();

  private:
    int fd_ = -1;
};

} // namespace kelvanor
