// The model library's commands through the dispatcher, on a fake ComfyUI
// Desktop store with scripted native dialogs.
#include "command/dispatch_and_wait_test.hpp"
#include "command/image_commands.hpp"

#include "fakes/fake_comfyui_desktop.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

class ImageLibraryRoad : public ::testing::Test {
  protected:
    ImageLibraryRoad() {
        mark_main_thread();
        EXPECT_TRUE(register_image_commands(table).has_value());
        auto states = std::make_shared<ManagedStates>();
        states->manage(library);
        context = std::make_shared<CommandContext>();
        context->app.dialogs = dialogs;
        context->states = states;
    }

    Result<std::string> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }

    FakeComfyuiDesktop desktop;
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::shared_ptr<ImageModelLibraryState> library = std::make_shared<ImageModelLibraryState>();
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(ImageLibraryRoad, InventoryAnswersADocumentEvenWithoutAStore) {
    FakeComfyuiDesktop::sparse_file(desktop.checkpoints() / "v1-5-pruned-emaonly.safetensors",
                                    4265146304);
    const auto ready = call("inspect_comfyui_model_library", {{"ignored", 1}});
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_NE(
        ready->find(R"("summary":"1 fichier de modèle inventorié dans cinq catégories bornées.")"),
        std::string::npos);
    EXPECT_NE(ready->find(R"("status":"detected_size_match")"), std::string::npos);
    EXPECT_EQ(ready->find(desktop.root().string()), std::string::npos);

    fs::remove(desktop.config_file());
    const auto missing = call("inspect_comfyui_model_library");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_NE(missing->find(R"("status":"config_not_found")"), std::string::npos);
}

TEST_F(ImageLibraryRoad, PlanDecodesItsRequestAndKeepsItsJob) {
    FakeComfyuiDesktop::sparse_file(
        desktop.checkpoints() / ".sd_xl_base_1.0.safetensors.kelvanor.part", 6938078335);
    const auto plan =
        call("prepare_comfyui_model_install", {{"request", {{"model_id", " sdxl_base\n"}}}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_TRUE(
        plan->starts_with(R"({"schema_version":"kelvanor.comfyui_model_install_plan.v1",)"
                          R"("catalog_version":"2026-08-08.1","status":"partial_conflict",)"))
        << *plan;
    EXPECT_NE(plan->find(R"("model":{"id":"sdxl_base",)"), std::string::npos);
    EXPECT_EQ(plan->find(desktop.root().string()), std::string::npos);
    EXPECT_EQ(plan->find("download_url"), std::string::npos);
    EXPECT_EQ(plan->find("resolve/"), std::string::npos);

    const auto positional = call("prepare_comfyui_model_install", {{"request", {"nope"}}});
    ASSERT_FALSE(positional);
    EXPECT_EQ(positional.error(), "Modèle IA Image absent du catalogue épinglé.");
    const auto empty = call("prepare_comfyui_model_install", {{"request", json::object()}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Modèle IA Image absent du catalogue épinglé.");
    const auto wrong = call("prepare_comfyui_model_install", {{"request", {{"model_id", 3}}}});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("prepare_comfyui_model_install"), std::string::npos);
}

} // namespace
} // namespace kelvanor
