#pragma once
// Bytes of a secret (a seed, a token, a sealing key) that are wiped from memory
// when they go: on destruction, on assignment and when moved from.
#include <openssl/crypto.h>
#include <string>
#include <string_view>
#include <utility>

namespace kelvanor {

class SecretBytes {
  public:
    SecretBytes() = default;
    // Takes the buffer over without a copy; a short string's inline buffer
    // is copied and wiped in `text`.
    explicit SecretBytes(std::string&& text) : bytes_(std::move(text)) { wipe(text); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
        wipe(other.bytes_);
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe(bytes_);
            bytes_ = std::move(other.bytes_);
            wipe(other.bytes_);
        }
        return *this;
    }
    ~SecretBytes() { wipe(bytes_); }

    std::string_view view() const { return bytes_; }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(bytes_.data());
    }
    std::size_t size() const { return bytes_.size(); }

  private:
    // The whole capacity, so bytes left behind by a shrink go too.
    static void wipe(std::string& text) {
        OPENSSL_cleanse(text.data(), text.capacity());
        text.clear();
    }
    std::string bytes_;
};

} // namespace kelvanor
