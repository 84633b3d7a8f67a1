/*
 * Pins what the handoff plan, its serialized text, its confirmation dialog and its request
 * decoding give for known inputs. Nearly every plan case starts from one eligible machine and
 * changes a few facts, so the expected status, warnings and blockers can be traced to those facts.
 * Texts are compared whole, so rewording a message or moving a JSON key fails here. Nothing here
 * launches the handoff, so no scan runs and no browser opens.
 */
#include "image/image_install_handoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

// The baseline must stay clear of the limits the table probes: 40 GB free is above the 30 GB
// warning line, 12 GB of VRAM is above the 6 GB one, and a driver version is present. Moving one
// of these figures past its limit would change the result of cases that never mention it.
ImageInstallHandoffRequest supported() {
    ImageInstallHandoffRequest r;
    r.os_name = "Windows 11 Pro";
    r.gpu_vendor = "NVIDIA";
    r.gpu_name = "NVIDIA GeForce RTX 4070";
    r.vram_gb = 12;
    r.storage_free_gb = 40;
    r.driver_version = "560.94";
    return r;
}

template <class F> ImageInstallHandoffRequest with(F change) {
    ImageInstallHandoffRequest r = supported();
    change(r);
    return r;
}

// This warning and the next are expected on every plan in the table, blocked ones too, and in this
// order ahead of the machine's own.
constexpr const char* kBeta =
    "ComfyUI Desktop pour Windows est encore distribué comme version bêta.";
constexpr const char* kUnpinned = "Le lien officiel vise la dernière version disponible : Kelvanor "
                                  "ne fige ni la version ni son SHA-256 dans ce palier.";

// An unsupported system or GPU gives guide_only, too little disk gives blocked, an unconfirmed
// disk or driver gives review_required, and a mere warning gives eligible_with_warning. The lower
// disk limit is tested at its edge: 15 GB passes with a warning, while 10 GB is blocked.
TEST(ImageInstallHandoff, StatusTable) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        ImageInstallHandoffRequest request;
        const char* status;
        const char* vendor;
        V extra_warnings;
        V blockers;
    } cases[] = {
        {"eligible", supported(), "eligible", "nvidia", {}, {}},
        {"20 GB free",
         with([](auto& r) { r.storage_free_gb = 20; }),
         "eligible_with_warning",
         "nvidia",
         {"Moins de 30 Go sont libres : l'application peut tenir, mais les modèles demanderont "
          "davantage d'espace."},
         {}},
        {"no vram",
         with([](auto& r) { r.vram_gb.reset(); }),
         "eligible_with_warning",
         "nvidia",
         {"La VRAM dédiée n'est pas confirmée ; aucune fluidité de génération n'est promise."},
         {}},
        {"4 GB vram",
         with([](auto& r) { r.vram_gb = 4; }),
         "eligible_with_warning",
         "nvidia",
         {"Moins de 6 Go de VRAM sont détectés : le parcours peut être très contraint selon le "
          "modèle et la résolution."},
         {}},
        {"10 GB free",
         with([](auto& r) { r.storage_free_gb = 10; }),
         "blocked",
         "nvidia",
         {},
         {"Il faut au moins 15 Go libres pour préparer ComfyUI Desktop."}},
        {"15 GB free",
         with([](auto& r) { r.storage_free_gb = 15; }),
         "eligible_with_warning",
         "nvidia",
         {"Moins de 30 Go sont libres : l'application peut tenir, mais les modèles demanderont "
          "davantage d'espace."},
         {}},
        {"no storage",
         with([](auto& r) { r.storage_free_gb.reset(); }),
         "review_required",
         "nvidia",
         {},
         {"L'espace disque libre n'est pas confirmé ; le téléchargement reste bloqué."}},
        {"no driver",
         with([](auto& r) { r.driver_version = "  "; }),
         "review_required",
         "nvidia",
         {},
         {"Le pilote NVIDIA/CUDA n'est pas confirmé par le scan courant."}},
        {"cuda alone",
         with([](auto& r) {
             // The driver version is absent here, so a CUDA version has to be enough by itself to
             // confirm the driver.
             r.driver_version.reset();
             r.cuda_version = "12.6";
         }),
         "eligible",
         "nvidia",
         {},
         {}},
        {"linux",
         with([](auto& r) { r.os_name = "Ubuntu 24.04"; }),
         "guide_only",
         "nvidia",
         {},
         {"Le relais Desktop automatique est réservé à Windows ; utilisez le guide adapté à votre "
          "système."}},
        {"amd company",
         with([](auto& r) {
             // Neither string holds the letters amd in a row, so the family must come from the
             // company name or from Radeon.
             r.gpu_vendor = "Advanced Micro Devices";
             r.gpu_name = "Radeon RX 7600";
         }),
         "guide_only",
         "amd",
         {},
         {"Le relais Desktop Windows n'est proposé qu'avec un GPU NVIDIA confirmé."}},
        {"geforce name",
         with([](auto& r) {
             // With no vendor the family has to be read from the card's name, which does not hold
             // the word nvidia either.
             r.gpu_vendor.reset();
             r.gpu_name = "GeForce RTX 4070";
         }),
         "eligible",
         "nvidia",
         {},
         {}},
        {"intel arc",
         with([](auto& r) {
             r.gpu_vendor.reset();
             r.gpu_name = "Intel Arc A770";
         }),
         "guide_only",
         "intel",
         {},
         {"Le relais Desktop Windows n'est proposé qu'avec un GPU NVIDIA confirmé."}},
        {"apple",
         with([](auto& r) {
             // The plan reports Apple as unknown, unlike image_vendor_family, which has an apple
             // family of its own.
             r.gpu_vendor = "Apple";
             r.gpu_name = "Apple M2";
         }),
         "guide_only",
         "unknown",
         {},
         {"Le relais Desktop Windows n'est proposé qu'avec un GPU NVIDIA confirmé."}},
        {"guide with more blockers",
         with([](auto& r) {
             // Three facts fail together. guide_only must win over the statuses that the 3 GB disk
             // and the missing driver would give alone, yet their blockers are still listed, in
             // the order system, disk, driver.
             r.os_name = "Linux";
             r.storage_free_gb = 3;
             r.driver_version.reset();
         }),
         "guide_only",
         "nvidia",
         {},
         {"Le relais Desktop automatique est réservé à Windows ; utilisez le guide adapté à votre "
          "système.",
          "Il faut au moins 15 Go libres pour préparer ComfyUI Desktop.",
          "Le pilote NVIDIA/CUDA n'est pas confirmé par le scan courant."}},
    };
    for (const auto& c : cases) {
        const ImageInstallHandoffPlan plan = prepare_image_install_handoff(c.request);
        EXPECT_EQ(plan.status, c.status) << c.name;
        EXPECT_EQ(plan.preflight.gpu_vendor, c.vendor) << c.name;
        V warnings{kBeta, kUnpinned};
        warnings.insert(warnings.end(), c.extra_warnings.begin(), c.extra_warnings.end());
        EXPECT_EQ(plan.warnings, warnings) << c.name;
        EXPECT_EQ(plan.blockers, c.blockers) << c.name;
        // The prefix covers both eligible and eligible_with_warning; for the other statuses in the
        // table the action must be off.
        EXPECT_EQ(plan.action_available, plan.status.starts_with("eligible")) << c.name;
    }
}

TEST(ImageInstallHandoff, NothingKnownIsAGuideWithDisplayFallbacks) {
    ImageInstallHandoffRequest blank;
    // A name made of spaces must count as no name, so the plan shows the fallback text rather than
    // the spaces.
    blank.os_name = "   ";
    const ImageInstallHandoffPlan plan = prepare_image_install_handoff(blank);
    EXPECT_EQ(plan.status, "guide_only");
    EXPECT_EQ(plan.preflight.os_name, "Système non confirmé");
    EXPECT_EQ(plan.preflight.gpu_name, "GPU non confirmé");
    EXPECT_EQ(plan.preflight.gpu_vendor, "unknown");
    EXPECT_FALSE(plan.preflight.os_supported);
    // One blocker each for the system, the GPU, the disk and the driver, the four facts that block
    // in the table above.
    EXPECT_EQ(plan.blockers.size(), 4u);
}

TEST(ImageInstallHandoff, PlanTextKeepsTheDeclaredOrder) {
    ImageInstallHandoffRequest r = supported();
    r.os_name = " Windows 11 Pro ";
    // The comparison is on the whole string, so key order, spacing and accents all count. The
    // outer spaces of the system name must be gone, the two fixed warnings are spliced in from the
    // constants above, and storage_minimum_gb carries the 15 GB limit the table probes.
    const std::string expected =
        R"({"schema_version":"kelvanor.image_install_handoff.v1","status":"eligible","title":"Installation guidée IA Image",)"
        R"("headline":"Téléchargement officiel disponible","summary":"Le préflight local autorise le relais vers ComfyUI Desktop Windows.",)"
        R"("action_available":true,"action_label":"Ouvrir le téléchargement officiel",)"
        R"("source":{"product":"ComfyUI Desktop Windows","publisher":"Comfy Org","origin":"https://download.comfy.org",)"
        R"("download_url":"https://download.comfy.org/windows/nsis/x64","documentation_url":"https://docs.comfy.org/installation/desktop/windows",)"
        R"("release_channel":"beta","version_policy":"official_latest_unpinned","artifact_sha256_verified_by_kelvanor":false,)"
        R"("support_ruleset":"comfyui.desktop.windows.official.2026-08-08","support_checked_on":"2026-08-08"},)"
        R"("preflight":{"os_name":"Windows 11 Pro","os_supported":true,"gpu_name":"NVIDIA GeForce RTX 4070","gpu_vendor":"nvidia",)"
        R"("gpu_supported":true,"dedicated_vram_gb":12,"driver_confirmed":true,"storage_free_gb":40,"storage_minimum_gb":15,)"
        R"("storage_sufficient":true,"network_required":true},)"
        R"("warnings":[")" +
        std::string(kBeta) + R"(",")" + kUnpinned +
        R"("],"blockers":[],)"
        R"("boundaries":{"browser_handoff_only":true,"user_supplied_url_allowed":false,"installer_executed_by_kelvanor":false,)"
        R"("application_install_confirmed":false,"model_download_started":false,"custom_node_install_started":false,)"
        R"("driver_change_started":false,"personal_files_scanned":false}})";
    EXPECT_EQ(serialize_image_install_handoff_plan(prepare_image_install_handoff(r)), expected);
}

TEST(ImageInstallHandoff, ConfirmationTextsByteForByte) {
    ImageInstallHandoffRequest r = supported();
    // Missing VRAM only lowers the plan to eligible_with_warning, so the dialog is still built and
    // must say the VRAM is not confirmed instead of giving a figure.
    r.vram_gb.reset();
    const auto dialog = build_handoff_confirmation(prepare_image_install_handoff(r));
    ASSERT_TRUE(dialog) << dialog.error();
    EXPECT_EQ(dialog->title, "Ouvrir le téléchargement officiel ComfyUI");
    EXPECT_EQ(dialog->message,
              "Continuer vers le téléchargement officiel de ComfyUI Desktop Windows ?\n"
              "\n"
              "Source : https://download.comfy.org\n"
              "Machine : NVIDIA GeForce RTX 4070 · VRAM non confirmée\n"
              "Stockage : 40 Go libres · minimum documenté 15 Go\n"
              "Canal : bêta · Internet requis pendant l'initialisation.\n"
              "\n"
              "Le navigateur va s'ouvrir et le téléchargement de l'installateur peut commencer.\n"
              "Kelvanor n'exécutera pas l'installateur, n'installera aucun modèle, aucun custom "
              "node et ne modifiera aucun pilote.");
    EXPECT_EQ(dialog->confirm_label, "Ouvrir le téléchargement");
    EXPECT_EQ(dialog->cancel_label, "Annuler");

    // Without a disk figure the plan becomes review_required and its action is off, so the builder
    // must return the refusal and no dialog.
    r.storage_free_gb.reset();
    EXPECT_EQ(build_handoff_confirmation(prepare_image_install_handoff(r)).error(),
              "Le préflight IA Image n'autorise pas le téléchargement officiel.");
}

TEST(ImageInstallHandoff, DecodingTable) {
    // An unknown key is ignored, but a known one must fit its type: 4294967296 is one more than a
    // 32-bit unsigned integer can hold, and 31.5 is refused rather than rounded. The array form
    // needs all seven places, so an absent last value is written as null and six values fail.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {R"({})", true},
        {R"({"vram_gb":12,"other":[1]})", true},
        {R"({"vram_gb":-1})", false},
        {R"({"storage_free_gb":31.5})", false},
        {R"({"storage_free_gb":4294967296})", false},
        {R"({"os_name":false})", false},
        {R"(["Windows","RTX","NVIDIA",12,40,"560",null])", true},
        {R"(["Windows","RTX","NVIDIA",12,40,"560"])", false},
        {R"("Windows")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_image_install_handoff_request(json::parse(c.text)).has_value(), c.accepted)
            << c.text;
}

} // namespace
} // namespace kelvanor
