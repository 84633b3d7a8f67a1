/*
 * Computes SHA-256 by feeding blocks from read_some to a Sha256Stream until a read answers 0; the
 * path form only opens the file and hands its descriptor to the descriptor form.
 */
#include "platform/file_digest.hpp"

#include "core/sha256.hpp"

#include <vector>

namespace kelvanor {

IoResult<std::string> sha256_descriptor(const UniqueFd& fd) {
    constexpr std::size_t kBlock = 1024 * 1024;
    std::vector<char> buffer(kBlock);
    Sha256Stream stream;
    for (;;) {
        const std::size_t got = TRY(read_some(fd, buffer.data(), buffer.size()));
        if (got == 0)
            break;
        stream.update(std::string_view(buffer.data(), got));
    }
    const Sha256Digest digest = stream.finish();
    return to_lower_hex(digest.data(), digest.size());
}

IoResult<std::string> sha256_file(const std::filesystem::path& path, FinalLink link) {
    // UINT64_MAX lifts the size cap, since memory use does not grow with the file.
    const auto fd = TRY(open_regular_file(path, FileAccess::read, UINT64_MAX, link));
    return sha256_descriptor(fd);
}

} // namespace kelvanor
