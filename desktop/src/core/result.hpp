#pragma once
// Errors as values: a command, a module function or a helper answers its value
// or one French error text, exactly as the user will read it.
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace kelvanor {

// std::expected that a caller cannot drop by accident: an ignored failure is a
// French text the user never reads, so discarding one is a compile error under
// -Werror. Everything else is std::expected's own behaviour; a plain
// std::expected (from a monadic call, say) converts back.
template <class T, class E> class [[nodiscard]] Checked : public std::expected<T, E> {
  public:
    using std::expected<T, E>::expected;
    using std::expected<T, E>::operator=;
    Checked(std::expected<T, E> plain) : std::expected<T, E>(std::move(plain)) {}

    // Two results compare as std::expected does; without this the standard
    // "expected == value" overload would take the other result for a value.
    friend bool operator==(const Checked& a, const Checked& b) {
        return static_cast<const std::expected<T, E>&>(a) ==
               static_cast<const std::expected<T, E>&>(b);
    }
};

template <class T> using Result = Checked<T, std::string>;

// For low-level file and system helpers: the caller writes its own French
// text and appends `error_code::message()` (never a path).
template <class T> using IoResult = Checked<T, std::error_code>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

inline std::unexpected<std::error_code> fail_io(std::error_code ec) {
    return std::unexpected<std::error_code>(ec);
}

inline std::unexpected<std::error_code> fail_errno(int err) {
    return std::unexpected<std::error_code>(std::error_code(err, std::generic_category()));
}

// The reason an error value gives, to follow a French context: a text as it
// is, a system error as its message (which never names a path).
inline const std::string& error_reason(const std::string& text) {
    return text;
}
inline std::string error_reason(const std::error_code& code) {
    return code.message();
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

// TRY for a failure that needs its context: `auto x = TRY_SAYING("Historique
// illisible: ", step());` yields the value of a successful result and
// otherwise returns the context followed by the error's reason, as a French
// text. The context is only built on failure.
#define TRY_SAYING(context, expression)                                                            \
    ({                                                                                             \
        auto&& try_result_ = (expression);                                                         \
        if (!try_result_)                                                                          \
            return ::kelvanor::fail(std::string(context) +                                         \
                                    ::kelvanor::error_reason(try_result_.error()));                \
        std::move(try_result_).value();                                                            \
    })
