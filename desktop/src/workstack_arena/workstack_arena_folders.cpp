#include "workstack_arena/workstack_arena_folders.hpp"

#include "core/canonical_json.hpp"
#include "core/folder_tree.hpp"
#include "core/sha256.hpp"

namespace kelvanor {

Result<void> ensure_workstack_arena_root(const std::filesystem::path& root) {
    const auto existing = tree_entry_kind(root);
    if (!existing || !*existing) {
        if (auto made = create_private_folder(root); !made) {
            return fail("Creation de la racine Workstack Arena impossible: " +
                        made.error().message());
        }
    }
    const auto kind = tree_entry_kind(root);
    if (!kind) {
        return fail("Racine Workstack Arena illisible: " + kind.error().message());
    }
    if (*kind != TreeEntryKind::folder) {
        return fail("La racine Workstack Arena n'est pas fiable.");
    }
    return {};
}

Result<void> create_fresh_workstack_arena_dir(const std::filesystem::path& folder) {
    if (const auto kind = tree_entry_kind(folder); kind && *kind) {
        return fail("Le workspace Workstack Arena doit etre neuf.");
    }
    if (auto made = create_private_folder(folder, ExistingFolder::refuse); !made) {
        if (made.error() == std::errc::file_exists) {
            return fail("Le workspace Workstack Arena doit etre neuf.");
        }
        return fail("Creation du workspace Workstack Arena impossible: " + made.error().message());
    }
    return {};
}

std::string workstack_arena_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                                   std::string_view candidate_id, std::string_view backend) {
    const json seed = {
        {"nonce_sha256",
         sha256_hex(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()))},
        {"started_at_ms", started_at_ms},
        {"candidate_id", candidate_id},
        {"backend", backend},
    };
    return "wsa-" + canonical_document_digest(seed).substr(0, 24);
}

Result<WorkstackArenaSlot> WorkstackArenaSlot::claim(std::atomic<bool>& flag) {
    bool idle = false;
    if (!flag.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        return fail("Un pilote Workstack Arena est deja en cours.");
    }
    return WorkstackArenaSlot(flag);
}

} // namespace kelvanor
