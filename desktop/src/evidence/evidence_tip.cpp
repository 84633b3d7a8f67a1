#include "evidence/evidence_tip.hpp"

namespace kelvanor {

std::optional<EvidenceFileStamp> evidence_file_stamp(const std::filesystem::path& path) {
    const auto info = inspect_path(path);
    if (!info || info->kind != PathKind::regular)
        return std::nullopt;
    return EvidenceFileStamp{info->identity, info->size, info->modified_ns, info->changed_ns};
}

} // namespace kelvanor
