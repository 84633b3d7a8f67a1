#pragma once
#include "core/result.hpp"
#include <array>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string to_lower_hex(const std::uint8_t* bytes, std::size_t size);

// Incremental hashing for large inputs (files, streams).
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void update(std::string_view bytes);
    Sha256Digest finish();

  private:
    void* ctx_;
};

// The lower-case hex SHA-256 of what `fd` reads from its current offset to its
// end, streamed through one 1 MiB buffer whatever the size. A read error ends
// the computation and is the answer.
IoResult<std::string> sha256_descriptor(int fd);

enum class LinkPolicy {
    follow,
    refuse, // a link as the last component fails to open (ELOOP)
};

// The digest of the whole file at `path`, open only while it runs. Callers
// that must not go through a link check the name with lstat first and pass
// LinkPolicy::refuse, so a link swapped in after the check is not followed.
IoResult<std::string> sha256_file(const std::filesystem::path& path,
                                  LinkPolicy links = LinkPolicy::follow);

} // namespace kelvanor
