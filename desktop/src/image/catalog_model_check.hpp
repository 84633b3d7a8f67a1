#pragma once
// Verification and removal of an installed catalog model. Verification checks
// the exact size and SHA-256 of the file under the catalog name in
// `checkpoints`; removal deletes that one file only after a verification, a
// native confirmation and a second full verification, and only when the
// inode just hashed is still the one under that name. Nothing else is ever
// removed: no other model, no partial download, no folder, nothing through a
// link.
#include "core/result.hpp"
#include "image/comfyui_model_catalog.hpp"
#include "image/image_states.hpp"
#include "platform/app_handle.hpp"
#include "platform/file_io.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kModelRemovalCancelledText =
    "image_model_removal_cancelled_by_user: suppression annulée dans la boîte de dialogue "
    "système";

struct ModelVerification {
    CatalogModel model;
    std::string status; // verified, mismatch, not_found
    std::optional<std::uint64_t> observed_size_bytes;
    std::optional<std::string> observed_sha256;
    bool size_verified = false;
    bool sha256_verified = false;
    // The file that was hashed, so a removal deletes that one and no other.
    FileIdentity identity;
};

// Checks the file at `path` against the catalog row without following a link.
Result<ModelVerification> check_model_file(const CatalogModel& model,
                                           const std::filesystem::path& path);
// The lookup, the configured store, then the check.
Result<ModelVerification> verify_catalog_model(std::string_view model_id,
                                               const CatalogLookup& lookup = find_catalog_model);
std::string serialize_model_verification(const ModelVerification& verification);

struct RemovalConfirmation {
    ModelVerification verification;
    ConfirmDialog dialog;
};
// The busy check, then a verification that must be "verified".
Result<RemovalConfirmation>
prepare_catalog_model_removal(ImageModelLibraryState& state, std::string_view model_id,
                              const CatalogLookup& lookup = find_catalog_model);

struct ModelRemoval {
    CatalogModel model;
    std::uint64_t removed_at_ms = 0;
};
// The busy check again, a second full verification, then the deletion.
Result<ModelRemoval> remove_catalog_model(ImageModelLibraryState& state, std::string_view model_id,
                                          const CatalogLookup& lookup = find_catalog_model);
std::string serialize_model_removal(const ModelRemoval& removal);

// The command's whole sequence, already on the blocking pool: preflight,
// native confirmation in the window "main", removal.
Result<std::string> remove_comfyui_catalog_model(const AppHandle& app,
                                                 ImageModelLibraryState& state,
                                                 std::string_view model_id,
                                                 const CatalogLookup& lookup = find_catalog_model);

} // namespace kelvanor
