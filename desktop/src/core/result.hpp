#pragma once
// Errors as values: a command, a module function or a helper answers its value
// or one French error text, exactly as the user will read it.
#include <expected>
#include <string>
#include <system_error>

namespace kelvanor {

template <class T> using Result = std::expected<T, std::string>;

// For low-level file and system helpers: the caller writes its own French
// text and appends `error_code::message()` (never a path).
template <class T> using IoResult = std::expected<T, std::error_code>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

inline std::unexpected<std::error_code> fail_io(std::error_code ec) {
    return std::unexpected<std::error_code>(ec);
}

inline std::unexpected<std::error_code> fail_errno(int err) {
    return std::unexpected<std::error_code>(std::error_code(err, std::generic_category()));
}

} // namespace kelvanor

// Propagates an error value: `auto x = TRY(step());` yields the value of a
// successful result and otherwise returns its error from the calling function
// unchanged. A statement expression (GCC and Clang) keeps it one line at each
// call site; the error type must match the caller's, so a system error code
// still has to be turned into a French text on purpose.
#define TRY(expression)                                                                            \
    ({                                                                                             \
        auto&& try_result_ = (expression);                                                         \
        if (!try_result_)                                                                          \
            return std::unexpected(std::move(try_result_).error());                                \
        std::move(try_result_).value();                                                            \
    })
