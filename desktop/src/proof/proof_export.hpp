#pragma once
// Writing one signed proof bundle into a folder the user picks, after a
// native confirmation. The ledger lock (inside the ledger read) and the
// export lock are never held together, and neither while a dialog is open.
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "platform/app_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvanor {

struct ExportVelmoraProofRequest {
    std::string schema;
    json passport;

    // Exactly `schema` and `passport`, or the two-element array form.
    static Result<ExportVelmoraProofRequest> from_value(const json& value);
};

// Guards no data: it makes the key creation, the building and the writing
// of one export run alone, so two first exports never make two keys.
using ProofExportLock = PoisoningLock<>;

// What the export uses of the world; tests hand in their own.
struct ProofExportEnv {
    ProofExportLock* lock;
    std::function<Result<json>(const AppHandle&)> read_ledger;
    std::function<std::uint64_t()> clock;
};

// The given export lock, the given ledger and the wall clock; valid while
// both are.
ProofExportEnv proof_export_env(ProofExportLock& lock, EvidenceLedgerState& ledger);

// The receipt of a written bundle or of a cancel; every failure is its text.
Result<json> export_velmora_proof_bundle(const AppHandle& app,
                                         const ExportVelmoraProofRequest& request,
                                         const ProofExportEnv& env);

// The receipt of an export the user declined: `reason` is
// "native_confirmation_cancelled" or "folder_selection_cancelled".
json proof_export_receipt(std::string_view reason);

struct WrittenProofBundle {
    std::string filename;
    std::size_t bytes_written = 0;
};

// Writes "kelvanor-proof-bundle-<export_id>.json" (pretty, keys sorted, no
// final line feed) as a new file, never over an existing name, then reads
// it back and verifies it; a file that fails that is removed.
Result<WrittenProofBundle> write_proof_bundle_file(const std::filesystem::path& folder,
                                                   const json& bundle);

} // namespace kelvanor
