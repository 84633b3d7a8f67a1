#pragma once
// How a model transfer fails: a snake_case code that becomes the run's
// `failure_class`, the French text that becomes its summary, and whether the
// managed partial goes with it. Only three failures discard the partial: a
// source that announces or sends more than the catalog size, and a digest
// that does not match.
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct TransferFailure {
    std::string code;
    std::string message;
    bool discard_partial = false;

    bool operator==(const TransferFailure&) const = default;
};

template <class T> using TransferResult = Checked<T, TransferFailure>;

// The failure of a code of the transfer's own table, with its message and
// whether it discards the partial. "target_appeared" is the message of the
// check before the stream; `target_appeared_at_verification()` the other.
TransferFailure transfer_failure(std::string_view code);
TransferFailure target_appeared_at_verification();

inline std::unexpected<TransferFailure> fail_transfer(std::string_view code) {
    return std::unexpected(transfer_failure(code));
}

// The `Content-Range` of a 206 answer to "Range: bytes=<offset>-": it must
// start at `offset` and give `size` as the total; its end is not examined.
TransferResult<void> check_content_range(const std::optional<std::string>& content_range,
                                         std::uint64_t offset, std::uint64_t size);

} // namespace kelvanor
