#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string to_lower_hex(const std::uint8_t* bytes, std::size_t size);

// Incremental hashing for large inputs (files, streams). A copy carries the
// state so far, so a text that only grows at its end is hashed once.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream& other);
    Sha256Stream& operator=(const Sha256Stream& other);
    void update(std::string_view bytes);
    Sha256Digest finish();

  private:
    void* ctx_;
};

} // namespace kelvanor
