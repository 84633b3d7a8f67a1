#include "workstack_arena/workstack_arena_folders.hpp"

#include "run_road/run_folder.hpp"
#include "run_road/run_id.hpp"

namespace kelvanor {
namespace {

constexpr RunFolderTexts kTexts = {
    .root_not_created = "Creation de la racine Workstack Arena impossible: ",
    .root_unreadable = "Racine Workstack Arena illisible: ",
    .root_untrusted = "La racine Workstack Arena n'est pas fiable.",
    .folder_not_fresh = "Le workspace Workstack Arena doit etre neuf.",
    .folder_not_created = "Creation du workspace Workstack Arena impossible: ",
    .fault = "",
    .not_removed = "",
};

} // namespace

Result<void> ensure_workstack_arena_root(const std::filesystem::path& root) {
    TRY(check_run_root(root.parent_path(), root.filename().string(), kTexts,
                       RootParents::must_exist));
    return {};
}

Result<void> create_fresh_workstack_arena_dir(const std::filesystem::path& folder) {
    return check_run_dir_fresh(folder, kTexts);
}

std::string workstack_arena_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                                   std::string_view candidate_id, std::string_view backend) {
    const json seed = {
        {"nonce_sha256", random_bytes_digest(nonce)},
        {"started_at_ms", started_at_ms},
        {"candidate_id", candidate_id},
        {"backend", backend},
    };
    return make_run_id("wsa-", seed);
}

Result<RunSlotHold> claim_workstack_arena_slot(RunSlot& slot) {
    return RunSlotHold::claim(slot, "Un pilote Workstack Arena est deja en cours.");
}

} // namespace kelvanor
