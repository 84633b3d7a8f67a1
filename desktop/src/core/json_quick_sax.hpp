#pragma once
// A quick reader for the plain JSON that the program writes itself: it feeds
// a SAX handler (the interface of nlohmann's `sax_parse`) from one pass over
// the bytes, with no token buffer. It covers the common shapes only; a
// string escape, an exponent, an integer of 19 digits or more or nesting
// deeper than 64 makes it stop as `unsupported`, and the caller reads the
// text again with the full parser, which decides. What it does accept, it
// reports exactly as the full parser would.
#include "core/byte_words.hpp"
#include "core/console_text.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

enum class QuickSaxResult {
    accepted,    // one complete value, nothing after it but white space
    refused,     // the handler answered false
    unsupported, // the text needs the full parser (or is not JSON at all)
};

// The two pieces of the quick reader that a reader knowing the shape it
// expects (a record's own line) shares, so both take exactly the same forms.

// A number without exponent: an integer of at most 18 digits, or one with a
// fraction, read as the full parser reads it.
struct PlainNumber {
    enum class Kind { natural, negative, fraction };
    Kind kind = Kind::natural;
    std::uint64_t magnitude = 0; // an integer's, without its sign
    double fraction = 0;
};

// A fraction of at most 15 digits in all and at most 22 after the point, as
// the full parser reads it: its digits as an integer and the power of ten
// are both exact doubles, so one division rounds once, to the nearest, as a
// correct reading does. False for any other fraction.
inline bool exact_fraction(const char* digits, const char* end, bool negative, double& out) {
    constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t whole = 0;
    int count = 0;
    int after_point = -1;
    for (const char* p = digits; p != end; ++p) {
        if (*p == '.') {
            after_point = 0;
            continue;
        }
        whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
        ++count;
        if (after_point >= 0)
            ++after_point;
    }
    if (count > 15 || after_point < 0 || after_point > 22)
        return false;
    const double value = static_cast<double>(whole) / kPowers[after_point];
    out = negative ? -value : value;
    return true;
}

// Reads the number at `at`; the byte after it, or null when the number is
// not in these forms (nothing is read then).
inline const char* read_plain_number(const char* at, const char* end, PlainNumber& out) {
    constexpr std::size_t kMaxIntegerDigits = 18;
    const auto digits = [&](const char*& p) {
        const char* start = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        return static_cast<std::size_t>(p - start);
    };
    const char* start = at;
    const bool negative = at != end && *at == '-';
    if (negative)
        ++at;
    const char* integer = at;
    const std::size_t whole = digits(at);
    if (whole == 0 || (whole > 1 && *integer == '0'))
        return nullptr;
    bool fraction = false;
    if (at != end && *at == '.') {
        ++at;
        if (digits(at) == 0)
            return nullptr;
        fraction = true;
    }
    if (at != end && (*at == 'e' || *at == 'E'))
        return nullptr;
    if (fraction) {
        out.kind = PlainNumber::Kind::fraction;
        if (exact_fraction(integer, at, negative, out.fraction))
            return at;
        const auto [stop, error] = std::from_chars(start, at, out.fraction);
        if (error != std::errc() || stop != at)
            return nullptr;
        return at;
    }
    if (whole > kMaxIntegerDigits)
        return nullptr;
    out.magnitude = 0;
    std::from_chars(integer, at, out.magnitude);
    out.kind = negative ? PlainNumber::Kind::negative : PlainNumber::Kind::natural;
    return at;
}

// True when one of the eight bytes is a quote, a backslash, below 0x20 or
// 0x80 and above.
inline bool special_string_byte_in(std::uint64_t word) {
    using namespace byte_words;
    return (equal(word, '"') | equal(word, '\\') | below(word, 0x20) | high(word)) != 0;
}

// `at` just past an opening quote: the text up to the closing quote when it
// holds no escape and no control character and is valid UTF-8, and the byte
// after that quote; else null.
inline const char* read_plain_string(const char* at, const char* end, std::string_view& out) {
    const char* start = at;
    bool wide = false;
    // Eight plain bytes at a time: no quote, backslash, control or high bit.
    while (end - at >= 8 && !special_string_byte_in(byte_words::load(at)))
        at += 8;
    while (at != end && *at != '"') {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == '\\' || byte < 0x20)
            return nullptr;
        wide |= byte >= 0x80;
        ++at;
    }
    if (at == end)
        return nullptr;
    const std::string_view text(start, static_cast<std::size_t>(at - start));
    if (wide && !is_valid_utf8(text))
        return nullptr;
    out = text;
    return at + 1;
}

template <class Handler> class QuickSaxReader {
  public:
    QuickSaxReader(std::string_view text, Handler& handler)
        : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

    QuickSaxResult run() {
        skip_space();
        if (!value(0))
            return outcome_;
        skip_space();
        return at_ == end_ ? QuickSaxResult::accepted : QuickSaxResult::unsupported;
    }

  private:
    static constexpr int kMaxDepth = 64;

    bool stop(QuickSaxResult why) {
        outcome_ = why;
        return false;
    }
    bool unsupported() { return stop(QuickSaxResult::unsupported); }
    bool handled(bool answer) { return answer || stop(QuickSaxResult::refused); }

    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word)
            return unsupported();
        at_ += word.size();
        return true;
    }

    // The bytes between quotes, when they hold no escape and no control
    // character and are valid UTF-8.
    bool string_text(std::string& out) {
        std::string_view text;
        if (!string_bytes(text))
            return false;
        out.assign(text);
        return true;
    }

    bool string_bytes(std::string_view& out) {
        const char* after = read_plain_string(at_ + 1, end_, out);
        if (after == nullptr)
            return unsupported();
        at_ = after;
        return true;
    }

    // A handler that takes a key as a view is spared its copy.
    bool key() {
        std::string_view text;
        if (!string_bytes(text))
            return false;
        if constexpr (requires(Handler & h, std::string_view v) { h.key(v); })
            return handled(handler_.key(text));
        text_.assign(text);
        return handled(handler_.key(text_));
    }

    bool number() {
        PlainNumber number;
        const char* start = at_;
        const char* after = read_plain_number(at_, end_, number);
        if (after == nullptr)
            return unsupported();
        at_ = after;
        switch (number.kind) {
        case PlainNumber::Kind::fraction:
            return handled(handler_.number_float(number.fraction, std::string(start, at_)));
        case PlainNumber::Kind::negative:
            return handled(handler_.number_integer(-static_cast<std::int64_t>(number.magnitude)));
        case PlainNumber::Kind::natural:
            break;
        }
        return handled(handler_.number_unsigned(number.magnitude));
    }

    bool value(int depth) {
        if (at_ == end_)
            return unsupported();
        switch (*at_) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"': {
            if (!string_text(text_))
                return false;
            return handled(handler_.string(text_));
        }
        case 't':
            return literal("true") && handled(handler_.boolean(true));
        case 'f':
            return literal("false") && handled(handler_.boolean(false));
        case 'n':
            return literal("null") && handled(handler_.null());
        default:
            if (*at_ == '-' || (*at_ >= '0' && *at_ <= '9'))
                return number();
            return unsupported();
        }
    }

    // After an element: a comma and more, or the closing bracket.
    bool next_or_close(char close, bool& more) {
        skip_space();
        if (at_ == end_)
            return unsupported();
        if (*at_ == ',') {
            ++at_;
            skip_space();
            more = true;
            return true;
        }
        if (*at_ != close)
            return unsupported();
        ++at_;
        more = false;
        return true;
    }

    bool object(int depth) {
        if (depth > kMaxDepth)
            return unsupported();
        ++at_;
        if (!handled(handler_.start_object(static_cast<std::size_t>(-1))))
            return false;
        skip_space();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            return handled(handler_.end_object());
        }
        for (bool more = true; more;) {
            if (at_ == end_ || *at_ != '"')
                return unsupported();
            if (!key())
                return false;
            skip_space();
            if (at_ == end_ || *at_ != ':')
                return unsupported();
            ++at_;
            skip_space();
            if (!value(depth) || !next_or_close('}', more))
                return false;
        }
        return handled(handler_.end_object());
    }

    bool array(int depth) {
        if (depth > kMaxDepth)
            return unsupported();
        ++at_;
        if (!handled(handler_.start_array(static_cast<std::size_t>(-1))))
            return false;
        skip_space();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            return handled(handler_.end_array());
        }
        for (bool more = true; more;) {
            if (!value(depth) || !next_or_close(']', more))
                return false;
        }
        return handled(handler_.end_array());
    }

    const char* at_;
    const char* end_;
    Handler& handler_;
    std::string text_;
    QuickSaxResult outcome_ = QuickSaxResult::accepted;
};

// Feeds `handler` from `text`; see `QuickSaxReader`.
template <class Handler> QuickSaxResult quick_sax_parse(std::string_view text, Handler& handler) {
    return QuickSaxReader<Handler>(text, handler).run();
}

} // namespace kelvanor
