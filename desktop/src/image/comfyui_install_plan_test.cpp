/*
 * Runs the install plan against a fake ComfyUI Desktop tree and a fake set of volumes, so that
 * files on disk and free space are both chosen by the test. Each test puts files under the final
 * or partial name, builds a plan and checks status, byte arithmetic and job. Free space is passed
 * in through `volumes`, apart from the last test, which goes through the overload taking a model
 * id. The expected numbers rest on two sizes: the 3 bytes of the tiny model, or the catalog size
 * of `sd15_starter`, plus the 2 GiB reserve.
 */
#include "image/comfyui_install_plan.hpp"

#include "core/sha256.hpp"
#include "fakes/fake_comfyui_desktop.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

constexpr std::uint64_t kGiB = 1ULL << 30;
// Written out instead of taken from `kModelStorageReserveBytes`, so a change of the reserve in the
// header makes these tests fail.
constexpr std::uint64_t kReserve = 2147483648;

CatalogModel tiny_model() {
    return test::tiny_catalog_model();
}

// Builds a probe from (mount point, free bytes) pairs. The order of the list is the order the plan
// sees, which matters where two mounts tie, and a `nullopt` stands for a volume whose space cannot
// be read.
VolumeProbe volumes(std::vector<std::pair<std::string, std::optional<std::uint64_t>>> list) {
    // Both lambdas outlive this call and read the same list, so they share ownership of it rather
    // than refer to the parameter.
    auto shared = std::make_shared<decltype(list)>(std::move(list));
    return {[shared] {
                std::vector<std::string> mounts;
                for (const auto& v : *shared)
                    mounts.push_back(v.first);
                return mounts;
            },
            [shared](const std::string& mount) -> std::optional<std::uint64_t> {
                // Mount names are compared as exact strings, so `/a` and `/a/` can carry different
                // space.
                for (const auto& v : *shared)
                    if (v.first == mount)
                        return v.second;
                return std::nullopt;
            }};
}

// One row per outcome, for a model whose valid content is the three bytes "abc". The rows also fix
// the precedence: a verified final file beats a lack of space and an overlong partial.
TEST(ModelInstallPlan, StatusTableOnTheTinyRow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& final_path, const fs::path& partial)> setup;
        std::optional<std::uint64_t> available;
        const char* status;
        const char* existing;
        bool size_matches;
        std::uint64_t partial_bytes, to_download, required;
        bool resumable;
    };
    // Returns a setup step instead of writing at once, because the paths exist only when the loop
    // has made its own desktop. The text is captured by value for the same reason.
    const auto write = [](const std::string& text) {
        return [text](const fs::path& final_path, const fs::path&) {
            test::write_text_file(final_path, text);
        };
    };
    const auto partial_of = [](std::uint64_t size) {
        return [size](const fs::path&, const fs::path& partial) {
            FakeComfyuiDesktop::sparse_file(partial, size);
        };
    };
    // 3 + 2147483648 = 2147483651 bytes, the least free space that lets a download from zero
    // start. The `space_short` row offers 2147483650 and is refused.
    const std::uint64_t full = 3 + kReserve;
    // The byte columns follow the partial, not the final file: `installed` still reports 3 to
    // download, while `partial_exact` has 3 - 3 = 0 left. With nothing left the reserve is dropped
    // too, so that row is ready to resume with 0 bytes free.
    const std::vector<Case> cases = {
        {"ready", [](auto&, auto&) {}, 100 * kGiB, "ready", "absent", false, 0, 3, full, false},
        {"installed", write("abc"), 100 * kGiB, "installed_verified", "verified", true, 0, 3, full,
         false},
        {"other_digest", write("abd"), 100 * kGiB, "existing_conflict", "conflict", true, 0, 3,
         full, false},
        {"other_size", write("ab"), 100 * kGiB, "existing_conflict", "conflict", false, 0, 3, full,
         false},
        {"folder_at_final", [](const fs::path& f, auto&) { fs::create_directories(f); }, 100 * kGiB,
         "existing_conflict", "conflict", false, 0, 3, full, false},
        {"link_to_a_valid_file",
         [](const fs::path& f, auto&) {
             // The target holds the right bytes, yet the link counts as a conflict with no
             // matching size: a link under the final name is not accepted in place of a file.
             test::write_text_file(f.parent_path() / "real", "abc");
             fs::create_symlink(f.parent_path() / "real", f);
         },
         100 * kGiB, "existing_conflict", "conflict", false, 0, 3, full, false},
        {"installed_wins_over_everything",
         [](const fs::path& f, const fs::path& p) {
             // The partial of 10 bytes is longer than the 3-byte model and no space is free.
             // Either would block a download, but the verified final file decides the status.
             test::write_text_file(f, "abc");
             FakeComfyuiDesktop::sparse_file(p, 10);
         },
         0, "installed_verified", "verified", true, 10, 0, 0, false},
        {"empty_partial", partial_of(0), 100 * kGiB, "ready", "absent", false, 0, 3, full, false},
        {"partial_exact", partial_of(3), 0, "ready_to_resume", "absent", false, 3, 0, 0, true},
        {"partial_too_long", partial_of(4), 100 * kGiB, "partial_conflict", "absent", false, 4, 0,
         0, false},
        {"space_unknown", [](auto&, auto&) {}, std::nullopt, "storage_unknown", "absent", false, 0,
         3, full, false},
        {"space_short", [](auto&, auto&) {}, full - 1, "storage_insufficient", "absent", false, 0,
         3, full, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop per row keeps the files of one case from showing up in the next.
        FakeComfyuiDesktop desktop;
        fs::create_directories(desktop.checkpoints());
        c.setup(desktop.checkpoints() / "tiny.safetensors",
                desktop.checkpoints() / ".tiny.safetensors.kelvanor.part");
        const auto plan =
            build_model_install_plan(tiny_model(), desktop.models(), volumes({{"/", c.available}}));
        ASSERT_TRUE(plan.has_value()) << plan.error();
        EXPECT_EQ(plan->status, c.status);
        // An action is offered for these two statuses alone; an installed model gets none.
        EXPECT_EQ(plan->action_available, std::string_view(c.status) == "ready" ||
                                              std::string_view(c.status) == "ready_to_resume");
        EXPECT_EQ(plan->existing.status, c.existing);
        EXPECT_EQ(plan->existing.size_matches, c.size_matches);
        EXPECT_EQ(plan->existing.sha256_verified, std::string_view(c.existing) == "verified");
        EXPECT_EQ(plan->partial.bytes, c.partial_bytes);
        // An empty partial counts as not detected, as if no file were there.
        EXPECT_EQ(plan->partial.detected, c.partial_bytes > 0);
        EXPECT_EQ(plan->partial.resumable, c.resumable);
        EXPECT_EQ(plan->storage.bytes_to_download, c.to_download);
        EXPECT_EQ(plan->storage.required_bytes, c.required);
        EXPECT_EQ(plan->storage.available_bytes, c.available);
        // The store resolves in every row, so the job is present even where the status forbids a
        // download. Having a job is therefore no permission to start one.
        ASSERT_TRUE(plan->job.has_value());
        EXPECT_EQ(plan->job->partial_path.filename(), ".tiny.safetensors.kelvanor.part");
        EXPECT_EQ(plan->warnings.size(), 3u);
    }
}

// A folder under the partial name makes the whole plan an error, not a status, even though a valid
// final file is installed.
TEST(ModelInstallPlan, PartialNameHeldByAFolderOrALinkFails) {
    FakeComfyuiDesktop desktop;
    const fs::path partial = desktop.checkpoints() / ".tiny.safetensors.kelvanor.part";
    test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abc");
    fs::create_directories(partial);
    auto plan = build_model_install_plan(tiny_model(), desktop.models(), volumes({{"/", 0}}));
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), "Le nom temporaire réservé est occupé par un élément non fiable.");

    // The folder has to go first, since a link cannot be created over an existing name.
    fs::remove(partial);
    fs::create_symlink(desktop.checkpoints() / "tiny.safetensors", partial);
    const auto refused = inspect_partial_file(partial);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "partial_conflict");
    // A missing partial is a length of 0, not a failure.
    EXPECT_EQ(inspect_partial_file(desktop.checkpoints() / "absent").value(), 0u);
}

// With 1000000000 bytes already there, 3265146304 remain, and adding the reserve gives 5412629952.
// Exactly that much space is enough; one byte less turns the resumable plan into
// `storage_insufficient`.
TEST(ModelInstallPlan, ResumeArithmeticAtTheEdgeOfTheSpace) {
    FakeComfyuiDesktop desktop;
    const auto model = find_catalog_model("sd15_starter").value();
    FakeComfyuiDesktop::sparse_file(
        desktop.checkpoints() / ".v1-5-pruned-emaonly.safetensors.kelvanor.part", 1000000000);
    const std::uint64_t to_download = 4265146304 - 1000000000;
    const std::uint64_t required = to_download + kReserve;
    auto plan = build_model_install_plan(model, desktop.models(), volumes({{"/", required}}));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->status, "ready_to_resume");
    EXPECT_EQ(plan->storage.bytes_to_download, to_download);
    EXPECT_TRUE(plan->storage.sufficient);
    EXPECT_EQ(plan->action_label, "Reprendre et vérifier");
    plan = build_model_install_plan(model, desktop.models(), volumes({{"/", required - 1}}));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->status, "storage_insufficient");
    EXPECT_FALSE(plan->storage.sufficient);
}

// `checkpoints` is left missing on purpose, so the plan has to climb to `models` before it looks
// for the volume holding it.
TEST(ModelInstallPlan, SpaceOfTheDeepestVolumeOfTheFirstExistingAncestor) {
    FakeComfyuiDesktop desktop;
    fs::create_directories(desktop.models());
    const std::string root = desktop.root().string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<std::uint64_t>>> volumes;
        std::optional<std::uint64_t> available;
    };
    // Among the mounts that contain the folder the deepest wins, and at equal depth the later one:
    // `root` and `root/` tie, so 9 is taken over 7. A sibling such as `root2` is no holder. A
    // mount listed at the missing `checkpoints` is ignored, which leaves the 1 byte of `/`.
    for (const auto& c : std::vector<Case>{
             {"deeper_wins", {{"/", 1}, {root, 7}, {root + "2", 8}}, 7},
             {"tie_takes_the_last", {{"/", 1}, {root, 7}, {root + "/", 9}}, 9},
             {"no_holder", {{root + "/other", 5}}, std::nullopt},
             {"below_the_missing_folder", {{"/", 1}, {root + "/ComfyUI/models/checkpoints", 5}}, 1},
         }) {
        SCOPED_TRACE(c.name);
        const auto plan =
            build_model_install_plan(tiny_model(), desktop.models(), volumes(c.volumes));
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->storage.available_bytes, c.available);
        EXPECT_FALSE(fs::exists(desktop.checkpoints())); // the plan creates nothing
    }
}

// A missing configuration still yields a plan to display, with a status and no job, whereas an
// unknown model id is an error.
TEST(ModelInstallPlan, UnavailableStoreAndLookup) {
    FakeComfyuiDesktop desktop;
    fs::remove(desktop.config_file());
    // The surrounding blanks check that the id is trimmed on this path as well.
    auto plan = build_model_install_plan(" sd15_starter\t");
    ASSERT_TRUE(plan.has_value());
    EXPECT_FALSE(plan->job.has_value());
    // Without a store the space and the existing file are unknown, so the full size is counted:
    // 4265146304 + 2147483648 = 6412629952. The exact text also fixes the field order and shows
    // the shorter model block, without family, repository or any URL.
    EXPECT_EQ(
        serialize_model_install_plan(*plan),
        R"({"schema_version":"kelvanor.comfyui_model_install_plan.v1","catalog_version":"2026-08-08.1",)"
        R"("status":"config_not_found","headline":"Configuration ComfyUI Desktop non détectée",)"
        R"("summary":"Installez puis lancez ComfyUI Desktop une première fois avant de gérer ses modèles.",)"
        R"("action_available":false,"action_label":"Installation indisponible",)"
        R"("model":{"id":"sd15_starter","label":"Stable Diffusion 1.5 · démarrage","filename":"v1-5-pruned-emaonly.safetensors",)"
        R"("size_bytes":4265146304,"sha256":"6ce0161689b3853acaa03779ec93eafe75a02f4ced659bee03f50797806fa2fa",)"
        R"("license_id":"creativeml-openrail-m","publisher":"Comfy Org archive","revision":"ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f"},)"
        R"("destination":{"category":"checkpoints","store_detected":false,"absolute_path_exposed":false},)"
        R"("storage":{"available_bytes":null,"model_size_bytes":4265146304,"bytes_to_download":4265146304,)"
        R"("reserve_bytes":2147483648,"required_bytes":6412629952,"sufficient":false},)"
        R"("existing":{"status":"unknown","detected":false,"size_bytes":null,"size_matches":false,"sha256_verified":false},)"
        R"("partial":{"detected":false,"bytes":0,"resumable":false,"managed_by_kelvanor":true},)"
        R"("boundaries":{"source_fixed_by_catalog":true,"https_only":true,"trusted_redirect_hosts_only":true,)"
        R"("credentials_sent":false,"proxy_used":false,"temporary_file_used":true,"final_name_created_before_hash":false,)"
        R"("existing_file_overwritten":false,"response_body_persisted":false,"absolute_path_exposed":false},"warnings":[]})");
    // The configuration is still missing here, so the error shows that an unknown id is reported
    // ahead of the state of the store.
    for (const char* id : {"SD15_STARTER", "sd15-starter", ""}) {
        const auto missing = build_model_install_plan(id);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), "Modèle IA Image absent du catalogue épinglé.");
    }
}

} // namespace
} // namespace kelvanor
