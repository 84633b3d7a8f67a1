#pragma once
// The writing half shared by the program's own JSON writers (the canonical
// text, the stored form of state files).
#include "core/json_reader.hpp"
#include "core/sha256.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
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
    // bytes, and clearing 64 KiB for each cost more than writing them.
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
    // Larger than any token the writer asks room for at once.
    static constexpr std::size_t kBlock = 64 * 1024;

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

// A JSON string: the quote, the backslash and control characters escaped
// (\b \t \n \f \r, else \u00xx), every other byte as it is.
inline void write_json_string(std::string_view s, JsonTextSink& out) {
    out.put('"');
    const char* run = s.data(); // start of the bytes not yet copied
    const char* const end = s.data() + s.size();
    for (const char* at = run; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (!kJsonNeedsEscape[byte])
            continue;
        out.put({run, static_cast<std::size_t>(at - run)});
        write_json_escape(byte, out);
        run = at + 1;
    }
    out.put({run, static_cast<std::size_t>(end - run)});
    out.put('"');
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
