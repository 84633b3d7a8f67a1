#pragma once
// The writing half shared by the program's own JSON writers (the canonical
// text, the stored form of state files).
#include "core/json_reader.hpp"
#include "core/sha256.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace kelvanor {

// Where the writer's bytes go: the end of a text, or a bounded block handed
// to SHA-256 each time it fills, so a digest never holds the document's whole
// text. Tokens are written through a raw pointer after one room check each;
// a capacity check per character cost more than the hash itself.
class JsonTextSink {
  public:
    // Appends to `text`.
    explicit JsonTextSink(std::string& text) : text_(&text), used_(text.size()) { spread(); }
    // Hashes what is written, a block at a time. The block is left
    // uninitialised: a document's digest is often taken on a few hundred
    // bytes, and clearing the block for each cost more than writing them.
    explicit JsonTextSink(Sha256Stream& hash)
        : hash_(&hash), block_(new char[kBlock]), data_(block_.get()), capacity_(kBlock) {}
    JsonTextSink(const JsonTextSink&) = delete;
    JsonTextSink& operator=(const JsonTextSink&) = delete;

    // At least `n` bytes writable from the answer on; `commit` the end.
    [[gnu::always_inline]] char* room(std::size_t n) {
        if (capacity_ - used_ < n)
            make_room(n);
        return data_ + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - data_); }

    [[gnu::always_inline]] void put(char c) {
        if (used_ == capacity_)
            make_room(1);
        data_[used_++] = c;
    }
    [[gnu::always_inline]] void put(std::string_view bytes) {
        if (capacity_ - used_ >= bytes.size()) {
            std::memcpy(data_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        put_long(bytes);
    }

    // The text ends at what was written; or everything is hashed.
    void finish() {
        if (hash_ == nullptr) {
            text_->resize(used_);
            spread();
            return;
        }
        hash_->update({data_, used_});
        used_ = 0;
    }

  private:
    // Larger than any token the writer asks room for at once, and small
    // enough to stay in the first-level cache between its writing and its
    // hashing: a 64 KiB block was written out to the next level and read
    // back from there.
    static constexpr std::size_t kBlock = 16 * 1024;

    // The text's storage up to its size is the sink's room.
    void spread() {
        data_ = text_->data();
        capacity_ = text_->size();
    }
    void make_room(std::size_t n) {
        if (hash_ != nullptr) {
            hash_->update({data_, used_});
            used_ = 0;
            return;
        }
        text_->resize(std::max(used_ + n, 2 * text_->size() + 256));
        spread();
    }
    void put_long(std::string_view bytes) {
        if (hash_ != nullptr) {
            hash_->update({data_, used_});
            used_ = 0;
            hash_->update(bytes);
            return;
        }
        char* at = room(bytes.size());
        std::memcpy(at, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    std::string* text_ = nullptr;
    Sha256Stream* hash_ = nullptr;
    std::unique_ptr<char[]> block_;
    char* data_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

// Strings up to this size are copied whole into the sink's room; the
// sink's block is far larger.
inline constexpr std::size_t kJsonShortString = 4096;

// Bytes a JSON string cannot hold as they are: control characters, the
// quote and the backslash.
inline constexpr std::array<bool, 256> kJsonNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte)
        table[byte] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

inline void write_json_escape(unsigned char byte, JsonTextSink& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    char* at = out.room(6);
    *at++ = '\\';
    switch (byte) {
    case '"':
    case '\\':
        *at++ = static_cast<char>(byte);
        break;
    case 0x08:
        *at++ = 'b';
        break;
    case 0x09:
        *at++ = 't';
        break;
    case 0x0a:
        *at++ = 'n';
        break;
    case 0x0c:
        *at++ = 'f';
        break;
    case 0x0d:
        *at++ = 'r';
        break;
    default:
        *at++ = 'u';
        *at++ = '0';
        *at++ = '0';
        *at++ = kHex[byte >> 4];
        *at++ = kHex[byte & 0x0f];
    }
    out.commit(at);
}

// True when one of the eight bytes of `word` is a control character, the
// quote or the backslash; bytes of 0x80 and above never match, so UTF-8
// sequences pass.
inline bool json_word_needs_escape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
    const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHigh;
    return (below_space | zero_byte(word ^ ('"' * kOnes)) | zero_byte(word ^ ('\\' * kOnes))) != 0;
}

// The first byte from `at` on that needs an escape, or `end`. Strings are
// scanned eight bytes at a time: a byte-by-byte test was a fifth of the
// canonical writer's time.
inline const char* next_json_escape(const char* at, const char* const end) {
    while (true) {
        for (; end - at >= 8; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if (json_word_needs_escape(word))
                break;
        }
        const char* const stop = end - at >= 8 ? at + 8 : end;
        for (; at != stop; ++at) {
            if (kJsonNeedsEscape[static_cast<unsigned char>(*at)])
                return at;
        }
        if (at == end)
            return end;
    }
}

// Up to 16 bytes with no escape, written quoted through two words that
// cover them (overlapping in the middle), with no byte loop and no copy
// call: keys and most values are this short. False, with nothing written,
// for a string that is longer or needs an escape.
inline bool write_short_plain_json_string(std::string_view s, JsonTextSink& out) {
    const std::size_t n = s.size();
    if (n > 16)
        return false;
    // Bytes of 'a' fill what a word does not load; they need no escape.
    constexpr std::uint64_t kPlain = 0x6161616161616161u;
    const auto load = [&](std::size_t at, std::size_t bytes) {
        std::uint64_t word = kPlain;
        std::memcpy(&word, s.data() + at, bytes);
        return word;
    };
    // Two words of `width` bytes that cover the string, overlapping in the
    // middle; copies of a fixed size are single loads and stores. Null, with
    // nothing written, when either word needs an escape.
    const auto two_words = [&]<std::size_t width>() -> char* {
        const std::uint64_t first = load(0, width);
        const std::uint64_t last = load(n - width, width);
        if (json_word_needs_escape(first) || json_word_needs_escape(last))
            return nullptr;
        char* const at = out.room(n + 2);
        std::memcpy(at + 1, &first, width);
        std::memcpy(at + 1 + n - width, &last, width);
        return at;
    };
    char* to = nullptr;
    if (n >= 4) {
        to = n >= 8 ? two_words.template operator()<8>() : two_words.template operator()<4>();
        if (!to)
            return false;
    } else if (n > 0) {
        // The first, middle and last bytes are all of them for 1 to 3.
        const char first = s[0];
        const char middle = s[n / 2];
        const char last = s[n - 1];
        if (kJsonNeedsEscape[static_cast<unsigned char>(first)] |
            kJsonNeedsEscape[static_cast<unsigned char>(middle)] |
            kJsonNeedsEscape[static_cast<unsigned char>(last)])
            return false;
        to = out.room(n + 2);
        to[1] = first;
        to[1 + n / 2] = middle;
        to[n] = last;
    } else {
        to = out.room(2);
    }
    to[0] = '"';
    to[n + 1] = '"';
    out.commit(to + n + 2);
    return true;
}

// write_json_string for what the short form does not take, kept out of its
// callers.
[[gnu::noinline]] inline void write_long_or_escaped_json_string(std::string_view s,
                                                                JsonTextSink& out) {
    const char* run = s.data(); // start of the bytes not yet copied
    const char* const end = s.data() + s.size();
    const char* at = next_json_escape(run, end);
    if (at == end && s.size() <= kJsonShortString) {
        // Most longer strings: one room check and one copy, quotes included.
        char* to = out.room(s.size() + 2);
        *to = '"';
        std::memcpy(to + 1, run, s.size());
        to[s.size() + 1] = '"';
        out.commit(to + s.size() + 2);
        return;
    }
    out.put('"');
    while (true) {
        out.put({run, static_cast<std::size_t>(at - run)});
        if (at == end)
            break;
        write_json_escape(static_cast<unsigned char>(*at), out);
        run = at + 1;
        at = next_json_escape(run, end);
    }
    out.put('"');
}

// A JSON string: the quote, the backslash and control characters escaped
// (\b \t \n \f \r, else \u00xx), every other byte as it is. The short form
// is written in place by each caller: with a call and its register saves
// for every key, the digest of a large document took a tenth longer.
[[gnu::always_inline]] inline void write_json_string(std::string_view s, JsonTextSink& out) {
    if (!write_short_plain_json_string(s, out))
        write_long_or_escaped_json_string(s, out);
}

template <class Integer> void write_json_integer(Integer v, JsonTextSink& out) {
    constexpr std::size_t kDigits = 24;
    char* at = out.room(kDigits);
    out.commit(std::to_chars(at, at + kDigits, v).ptr);
}

// null, the two booleans and integers, which every writer spells alike;
// false, with nothing written, for any other kind.
inline bool write_json_plain_scalar(const json& value, JsonTextSink& out) {
    switch (value.type()) {
    case json::value_t::null:
        out.put("null");
        return true;
    case json::value_t::boolean:
        out.put(*value.get_ptr<const json::boolean_t*>() ? "true" : "false");
        return true;
    case json::value_t::number_integer:
        write_json_integer(*value.get_ptr<const json::number_integer_t*>(), out);
        return true;
    case json::value_t::number_unsigned:
        write_json_integer(*value.get_ptr<const json::number_unsigned_t*>(), out);
        return true;
    default:
        return false;
    }
}

} // namespace kelvanor
