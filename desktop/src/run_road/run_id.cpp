#include "run_road/run_id.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"

namespace kelvanor {

std::string make_run_id(std::string_view prefix, const json& seed) {
    return std::string(prefix) + canonical_document_digest(seed).substr(0, 24);
}

std::string random_bytes_digest(std::span<const std::uint8_t> bytes) {
    return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace kelvanor
