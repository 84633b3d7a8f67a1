/*
 * Sends the image and external link commands through the dispatcher and checks the JSON or the
 * error text that comes back. The fixture's scan calls `next_scan` at launch time, the dialog
 * answers are scripted, and the openers of both the launch and the links append to `opened`. A
 * test therefore sets the scan and the answer first, makes the call, then reads which dialogs were
 * shown and which addresses were opened. The probe talks to a fake ComfyUI server, and the
 * preflight to a loopback port where nothing listens.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/image_commands.hpp"
#include "command/link_commands.hpp"

#include "fakes/fake_comfyui.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// A machine that the launch's preflight accepts. The failure cases start from it and change one
// thing: without `storage_free_gb`, for instance, the launch is refused.
MachineScan windows_nvidia_scan() {
    MachineScan scan;
    scan.os_name = "Microsoft Windows 11 Pro";
    scan.gpu_vendor = "NVIDIA";
    scan.gpu_name = "NVIDIA GeForce RTX 4070";
    scan.vram_gb = 12;
    scan.storage_free_gb = 80;
    scan.raw_scan = {{"gpu_probe", {{"driver_version", "560.94"}}}};
    return scan;
}

// The page's road for the image commands, with a scripted dialog, an
// injected scan and an opener that only records.
class ImageCommandRoad : public ::testing::Test {
  protected:
    ImageCommandRoad() {
        mark_main_thread();
        ImageCommandSettings settings;
        // Captures the fixture and not the function, so a test can assign `next_scan` after the
        // commands are registered.
        settings.handoff.scan = [this]() -> Result<MachineScan> { return next_scan(); };
        // The launch is asynchronous and may call this away from the main thread, hence the lock.
        // The tests read `opened` without it, once `call` has returned.
        settings.handoff.opener = [this](const std::string& url) -> Result<void> {
            std::lock_guard lock(mutex);
            opened.push_back(url);
            return {};
        };
        // The settings are passed by value, so `settings.handoff.opener` can still be handed to
        // the link commands below.
        EXPECT_TRUE(register_image_commands(table, Composition(), settings).has_value());
        LinkCommandSettings links;
        // The allow list gets a maker origin of its own, so the link test doesn't depend on the
        // one configured for the product.
        links.rules = [] {
            ExternalLinkRules rules;
            rules.maker_origin = "https://kelvanor.example";
            return rules;
        };
        links.opener = settings.handoff.opener;
        EXPECT_TRUE(register_link_commands(table, links).has_value());
        context = std::make_shared<CommandContext>();
        // The context keeps its own pointer. A test that replaces `dialogs` has to assign it here
        // again, as the failure cases do.
        context->app.dialogs = dialogs;
    }

    Result<std::string> call(const std::string& name, json args) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }

    std::function<Result<MachineScan>()> next_scan = [] { return windows_nvidia_scan(); };
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::mutex mutex;
    std::vector<std::string> opened;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(ImageCommandRoad, AssessmentAnswersTheReportAndNamesBadArguments) {
    // Names alone, with no memory or storage figures, are a valid request; the report then has the
    // status "unknown" rather than being an error.
    const auto report = call("assess_image_readiness",
                             {{"request", {{"os_name", "Windows"}, {"gpu_name", "RTX 4090"}}}});
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->starts_with(
        R"({"schema_version":"kelvanor.image_readiness.v1","status":"unknown","title":"IA Image",)"))
        << *report;

    // A negative memory size is refused while the arguments are decoded, and the message names
    // both the argument and the command.
    const auto bad = call("assess_image_readiness", {{"request", {{"vram_gb", -1}}}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("`request`"), std::string::npos) << bad.error();
    EXPECT_NE(bad.error().find("assess_image_readiness"), std::string::npos) << bad.error();
    EXPECT_FALSE(call("assess_image_readiness", json::object()));

    // An empty list doesn't fit the request type, while the empty object below does and yields a
    // plan that only guides.
    const auto plan = call("prepare_image_install_handoff", {{"request", json::array()}});
    ASSERT_FALSE(plan);
    EXPECT_NE(plan.error().find("prepare_image_install_handoff"), std::string::npos);
    EXPECT_NE(plan.error().find("ImageInstallHandoffRequest"), std::string::npos) << plan.error();
    const auto guide = call("prepare_image_install_handoff", {{"request", json::object()}});
    ASSERT_TRUE(guide) << guide.error();
    EXPECT_NE(guide->find(R"("status":"guide_only")"), std::string::npos);
}

TEST_F(ImageCommandRoad, AcceptedLaunchOpensOnlyTheFixedAddress) {
    dialogs->will_confirm(true);
    const auto receipt = call("launch_official_comfyui_handoff", json::object());
    ASSERT_TRUE(receipt) << receipt.error();
    // The whole text is compared, so adding, renaming or reordering a field breaks this test on
    // purpose. The fields separate what was started, the browser hand-off, from what Kelvanor
    // didn't do or can't confirm.
    EXPECT_EQ(
        *receipt,
        R"({"schema_version":"kelvanor.image_install_handoff_receipt.v1",)"
        R"("status":"official_download_handoff_opened","source_origin":"https://download.comfy.org",)"
        R"("confirmed_by_native_dialog":true,"browser_handoff_started":true,"installer_download_may_start":true,)"
        R"("installer_executed_by_kelvanor":false,"application_install_confirmed":false,)"
        R"("model_download_started":false,"custom_node_install_started":false,"driver_change_started":false})");
    // Comparing the whole list also proves that the address was opened exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://download.comfy.org/windows/nsis/x64"});
    ASSERT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_EQ(dialogs->confirms()[0].confirm_label, "Ouvrir le téléchargement");
}

TEST_F(ImageCommandRoad, LaunchFailuresOpenNothing) {
    // `answer` has three forms: nothing scripted, a yes or no, or a dialog failure.
    // `dialogs_shown` tells the refusals that come before the question from those that come after
    // it.
    const struct {
        const char* name;
        std::function<Result<MachineScan>()> scan;
        std::optional<std::variant<bool, DialogError>> answer;
        bool no_dialogs;
        const char* error;
        std::size_t dialogs_shown;
    } cases[] = {
        {"declined", windows_nvidia_scan, std::variant<bool, DialogError>(false), false,
         "image_install_handoff_cancelled_by_user: téléchargement officiel annulé dans la boîte "
         "de dialogue système",
         1},
        {"review required",
         [] {
             // Without the free storage the preflight can't approve the machine, so the user is
             // never asked.
             MachineScan scan = windows_nvidia_scan();
             scan.storage_free_gb.reset();
             return Result<MachineScan>(scan);
         },
         std::nullopt, false, "Le préflight IA Image n'autorise pas le téléchargement officiel.",
         0},
        {"no window", windows_nvidia_scan,
         std::variant<bool, DialogError>(DialogError{DialogFailure::no_window, ""}), false,
         "Fenêtre native Kelvanor indisponible.", 1},
        {"no dialogs at all", windows_nvidia_scan, std::nullopt, true,
         "Fenêtre native Kelvanor indisponible.", 0},
        {"dialog failure", windows_nvidia_scan,
         std::variant<bool, DialogError>(DialogError{DialogFailure::interrupted, "boom"}), false,
         "Dialogue système Kelvanor interrompu : boom", 1},
        {"scan error", [] { return Result<MachineScan>(fail("Scan materiel interrompu: x")); },
         std::nullopt, false, "Scan materiel interrompu: x", 0},
        {"scan task failure",
         []() -> Result<MachineScan> { throw std::runtime_error("pool stopped"); }, std::nullopt,
         false, "Préflight IA Image interrompu : pool stopped", 0},
    };
    for (const auto& c : cases) {
        // New dialogs for each case: the count of questions starts at zero and no scripted answer
        // is carried over.
        dialogs = std::make_shared<test::ScriptedDialogs>();
        context->app.dialogs = c.no_dialogs ? nullptr : dialogs;
        if (c.answer && std::holds_alternative<bool>(*c.answer))
            dialogs->will_confirm(std::get<bool>(*c.answer));
        else if (c.answer)
            dialogs->will_fail(std::get<DialogError>(*c.answer));
        next_scan = c.scan;
        const auto answer = call("launch_official_comfyui_handoff", json::object());
        // A scan that returns an error passes its text through unchanged, whereas an exception is
        // caught and gets a prefix: "pool stopped" becomes "Préflight IA Image interrompu : pool
        // stopped".
        EXPECT_EQ(answer, Result<std::string>(fail(c.error))) << c.name;
        EXPECT_EQ(dialogs->confirms().size(), c.dialogs_shown) << c.name;
    }
    // Checked once after the loop, since `opened` collects over all the cases.
    EXPECT_TRUE(opened.empty());
}

TEST_F(ImageCommandRoad, ThisLinuxMachineIsOnlyEverGuided) {
    // Uses the product's real scan in place of the injected one, so the result depends on the test
    // running on Linux.
    next_scan = ImageCommandSettings::default_handoff_launch_env().scan;
    // An acceptance is ready, so the refusal can only come from the preflight and not from the
    // dialog.
    dialogs->will_confirm(true);
    EXPECT_EQ(call("launch_official_comfyui_handoff", json::object()),
              Result<std::string>(fail("Le préflight IA Image n'autorise pas le téléchargement "
                                       "officiel.")));
    EXPECT_TRUE(dialogs->confirms().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(ImageCommandRoad, ProbeAnswersTheDocumentOrTheArgumentText) {
    test::FakeComfyUI comfy;
    // The route has to be scripted before the call, because the probe reads its answer from this
    // server.
    comfy.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
    const auto probe = call("probe_comfyui_runtime", {{"request", {{"port", comfy.port()}}}});
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_TRUE(probe->starts_with(
        R"({"schema_version":"kelvanor.comfyui_runtime_probe.v1","status":"detected",)"));
    // Port 0 can be decoded and is refused by the range check with a text for the user. Port 70000
    // already fails while decoding, like a missing request, and gives the argument error instead.
    EXPECT_EQ(call("probe_comfyui_runtime", {{"request", {{"port", 0}}}}),
              Result<std::string>(fail("Le port ComfyUI doit être compris entre 1 et 65535.")));
    for (const json& args : {json::object(), json{{"request", {{"port", 70000}}}}}) {
        const auto refused = call("probe_comfyui_runtime", args);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find("`request`"), std::string::npos) << refused.error();
    }
}

TEST_F(ImageCommandRoad, PreflightWithoutRuntimeIsAPlanNotAnError) {
    // With nothing listening, the preflight still succeeds and reports "runtime_not_detected".
    // Only a malformed request, such as a number for the checkpoint, is an error.
    const int closed = test::unused_loopback_port();
    const auto plan = call("prepare_comfyui_image_benchmark", {{"request", {{"port", closed}}}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_TRUE(plan->starts_with(
        R"({"schema_version":"kelvanor.comfyui_image_benchmark_plan.v1","status":"runtime_not_detected",)"));
    const auto refused =
        call("prepare_comfyui_image_benchmark", {{"request", {{"checkpoint", 3}}}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("prepare_comfyui_image_benchmark"), std::string::npos);
}

TEST_F(ImageCommandRoad, ExternalLinksGoThroughTheAllowList) {
    // The blanks around the address are trimmed before it is checked and opened; `opened` below
    // holds it without them.
    EXPECT_EQ(call("open_external_url",
                   {{"url", " https://docs.comfy.org/installation/system_requirements\n"}}),
              Result<std::string>("null"));
    // The host is the same as in the accepted address above, so the allow list must look at the
    // path as well.
    EXPECT_EQ(call("open_external_url", {{"url", "https://docs.comfy.org/blog"}}),
              Result<std::string>(fail("URL externe refusee.")));
    EXPECT_EQ(call("open_external_url",
                   {{"url", "https://kelvanor.example/blog/stable-diffusion-local"}}),
              Result<std::string>("null"));
    EXPECT_FALSE(call("open_external_url", {{"url", 3}}));
    // The refused address and the malformed one left no trace, and the order is that of the calls.
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://docs.comfy.org/installation/system_requirements",
                                        "https://kelvanor.example/blog/stable-diffusion-local"}));
}

} // namespace
} // namespace kelvanor
