#pragma once
// The ledger as the program last read or wrote it, with the file's stamp at
// that moment. An append used to read the file and walk the whole chain
// before adding one entry, so its cost grew with every entry already there.
// While the file still shows the same stamp, the tip stands for it; a file
// replaced, resized or rewritten in place shows another stamp and is read and
// checked whole again.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger_text.hpp"
#include "platform/file_io.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelvanor {

struct EvidenceFileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const EvidenceFileStamp&, const EvidenceFileStamp&) = default;
};

// The stamp of the regular file at `path`; none when the name holds no
// regular file or cannot be inspected.
std::optional<EvidenceFileStamp> evidence_file_stamp(const std::filesystem::path& path);

// What lets an append seal and lay out only what it adds to a ledger: the
// ledger's digest held open after its last entry, its file text and its
// compact text. Without them the seal hashes, the write lays out and the
// reply copies and writes the whole chain every time.
struct EvidenceLedgerGrowth {
    GrowingArrayDigest digest;
    EvidenceLedgerText text;
    EvidenceLedgerText reply;
};

// For a ledger that passed the contract check: its two layouts, and one
// digest pass unless its check kept `taken`.
Result<EvidenceLedgerGrowth> evidence_ledger_growth(const json& verified,
                                                    std::optional<GrowingArrayDigest> taken);

// Guarded by the ledger lock. `ledger` has passed the whole contract check and
// is what the file held when its stamp was `stamp`; `growth`, when present,
// was taken from `ledger`.
struct VerifiedEvidenceTip {
    std::optional<EvidenceFileStamp> stamp;
    json ledger;
    std::optional<EvidenceLedgerGrowth> growth;

    // The tip's ledger when the file still shows its stamp.
    const json* standing_for(const std::optional<EvidenceFileStamp>& now) const {
        return stamp && now && *stamp == *now ? &ledger : nullptr;
    }
    void remember(std::optional<EvidenceFileStamp> now, json verified,
                  std::optional<EvidenceLedgerGrowth> its_growth) {
        stamp = now;
        ledger = now ? std::move(verified) : json();
        growth = now ? std::move(its_growth) : std::nullopt;
    }
    void forget() { remember(std::nullopt, json(), std::nullopt); }
};

} // namespace kelvanor
