/*
 * Takes the stamp of a regular file, and gathers what later appends extend: one digest left open
 * after the last entry and two layouts, all from the same verified document.
 */
#include "evidence/evidence_tip.hpp"

#include "evidence/evidence_verification.hpp"

namespace kelvanor {

std::optional<EvidenceFileStamp> evidence_file_stamp(const std::filesystem::path& path) {
    const auto info = inspect_path(path);
    if (!info || info->kind != PathKind::regular)
        return std::nullopt;
    return EvidenceFileStamp{info->identity, info->size, info->modified_ns, info->changed_ns};
}

Result<EvidenceLedgerGrowth> evidence_ledger_growth(const json& verified,
                                                    std::optional<GrowingArrayDigest> taken) {
    // A digest kept from the contract check spares walking the entries again.
    auto digest = taken ? std::move(taken) : open_evidence_ledger_digest(verified);
    if (!digest)
        return fail("Entrees Evidence Ledger absentes.");
    return EvidenceLedgerGrowth{std::move(*digest), TRY(EvidenceLedgerText::of(verified)),
                                TRY(EvidenceLedgerText::of(verified, LedgerLayout::compact))};
}

} // namespace kelvanor
