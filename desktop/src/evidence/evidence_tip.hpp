#pragma once
// The ledger as the program last read or wrote it, with the file's stamp at
// that moment. An append used to read the file and walk the whole chain
// before adding one entry, so its cost grew with every entry already there.
// While the file still shows the same stamp, the tip stands for it; a file
// replaced, resized or rewritten in place shows another stamp and is read and
// checked whole again.
#include "core/json_reader.hpp"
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

// Guarded by the ledger lock. `ledger` has passed the whole contract check and
// is what the file held when its stamp was `stamp`.
struct VerifiedEvidenceTip {
    std::optional<EvidenceFileStamp> stamp;
    json ledger;

    // The tip's ledger when the file still shows its stamp.
    const json* standing_for(const std::optional<EvidenceFileStamp>& now) const {
        return stamp && now && *stamp == *now ? &ledger : nullptr;
    }
    void remember(std::optional<EvidenceFileStamp> now, json verified) {
        stamp = now;
        ledger = now ? std::move(verified) : json();
    }
    void forget() { remember(std::nullopt, json()); }
};

} // namespace kelvanor
