#pragma once
// The capability bridge's snapshot: the document the page builds and the
// bridge serves unchanged. Its validation runs in a fixed order, one message
// per check, so a refused snapshot always names the first broken promise
// (read-only, no permissions beyond reading, local and ephemeral, the fixed MCP
// surface, a coherent passport).
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "mcp/passport_record.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kBridgeSnapshotMaxBytes = 1048576;

// The eight read-only tools, in catalogue order.
inline constexpr std::array<std::string_view, 8> kBridgeToolNames = {
    "kelvanor_get_tarvelo_status",       "kelvanor_get_machine_profile",
    "kelvanor_get_hardware_doctor",      "kelvanor_list_installed_models",
    "kelvanor_get_model_recommendation", "kelvanor_get_benchmark_proofs",
    "kelvanor_get_capability_passport",  "kelvanor_get_drelmont_handoff"};

// Succeeds only when the flag holds the boolean it must; otherwise
// "Contrat local invalide: <pointer> doit valoir <true|false>.".
Result<void> check_snapshot_flag(const JsonFlag& flag);

// The passport's kind, version and fixed assurance level, then the claims it
// must not make and the portable form it must state, in that order.
Result<void> validate_capability_passport(const PassportRecord& passport);
// The seal's algorithm and canonicalization, then the digest recomputed in
// the page's number form, since the page sealed it; `read` is what
// read_passport read from `passport`.
Result<void> verify_passport_integrity(const json& passport, const PassportRecord& read);

// The snapshot text (compact, keys sorted at every depth) or the message of
// the first failing check.
Result<std::string> validate_capability_bridge_payload(const json& snapshot);

// Built once at opening and shared read-only with the server thread.
struct FrozenBridgeItems {
    std::string snapshot_text;
    std::string passport_text;
    std::string models_text;
    std::string handoff_text;
    json snapshot;
};

// Validates again and freezes the five items.
Result<std::shared_ptr<const FrozenBridgeItems>> freeze_bridge_snapshot(const json& snapshot);

} // namespace kelvanor
