/*
 * Pins the image readiness rating from three sides: the verdict reached from a set of facts, the
 * exact French and JSON text built from it, and the JSON forms accepted as input. The rating table
 * mostly starts from a Windows PC with an NVIDIA card that rates ready, changes a fact or two, and
 * compares status, installation path, check statuses and number of actions. The last test joins
 * the request decoder, the rating, its serializer and the ComfyUI probe into one fixture document.
 * The tests share no state, and only the last one reads the environment and the disk.
 */
#include "image/image_readiness.hpp"

#include "core/declared_json.hpp"
#include "image/image_runtime_probe.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// With 12 or 8 GB this baseline has its four checks ok, so a different outcome in a row comes from
// the fact that row changes. RAM, GPU category and unified memory stay unset, which shows that a
// ready rating needs none of them. Passing nullopt would leave the VRAM unconfirmed.
ImageReadinessRequest windows_nvidia(std::optional<std::uint32_t> vram) {
    ImageReadinessRequest r;
    r.os_name = "Microsoft Windows 11 Pro";
    r.gpu_vendor = "NVIDIA";
    r.gpu_name = "NVIDIA GeForce RTX 4070";
    r.vram_gb = vram;
    r.storage_free_gb = 120;
    r.driver_version = "560.94";
    return r;
}

// Flattens the checks to their statuses in report order, so one vector comparison covers the
// values, their count and their order. A missing or extra check fails the comparison instead of
// being read out of range.
std::vector<std::string> statuses(const ImageReadinessReport& report) {
    std::vector<std::string> out;
    for (const auto& check : report.checks)
        out.push_back(check.status);
    return out;
}

// Takes the request by value, so the change touches a private copy. `change` is a plain function
// pointer: the lambdas passed in must capture nothing, and their `auto&` parameter is deduced as
// ImageReadinessRequest when they convert to it.
ImageReadinessRequest with(ImageReadinessRequest r, void (*change)(ImageReadinessRequest&)) {
    change(r);
    return r;
}

// Neighbouring rows bracket the limits: 8 GB of VRAM is ok, 7 warns and 5 is bad; 30 GB of free
// storage is ok, 29 and 15 warn and 14 is bad. Moving either storage limit by one therefore breaks
// a row. A measured 0 GB of VRAM is bad, not unknown, so zero must stay distinct from an absent
// value.
TEST(ImageReadiness, RatingTable) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        ImageReadinessRequest request;
        // The overall status is not simply the worst check. In these rows bad memory or storage
        // gives constrained, a bad GPU check from the CPU-only category gives cpu_only, and a
        // storage check that is unknown rather than ok still gives conditional.
        const char* status;
        const char* path;
        V checks; // gpu, memory, storage, driver
        // In these rows the count is one for following the installation path, plus one if storage
        // is not ok, plus one if the driver is not ok. With no facts that makes 1 + 1 + 1 = 3. A
        // GPU or memory warning adds no action, which is why the 7 GB row still expects 1.
        std::size_t actions;
    } cases[] = {
        {"empty",
         {},
         "unknown",
         "comfyui_manual_review",
         {"unknown", "unknown", "unknown", "unknown"},
         3},
        {"windows nvidia 12",
         windows_nvidia(12),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"windows nvidia 8",
         windows_nvidia(8),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"windows nvidia 7",
         windows_nvidia(7),
         "conditional",
         "comfyui_desktop_windows_nvidia",
         {"ok", "warn", "ok", "ok"},
         1},
        {"windows nvidia 5",
         windows_nvidia(5),
         "constrained",
         "comfyui_desktop_windows_nvidia",
         {"ok", "bad", "ok", "ok"},
         1},
        {"vram 0",
         windows_nvidia(0),
         "constrained",
         "comfyui_desktop_windows_nvidia",
         {"ok", "bad", "ok", "ok"},
         1},
        {"no driver",
         with(windows_nvidia(12), [](auto& r) { r.driver_version.reset(); }),
         "conditional",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "warn"},
         2},
        {"cuda alone",
         with(windows_nvidia(12),
              [](auto& r) {
                  // With a driver version of one space, the CUDA version is the one usable
                  // acceleration fact left. The driver check must still be ok, and no second
                  // action may appear.
                  r.driver_version = " ";
                  r.cuda_version = "12.6";
              }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"storage 30",
         with(windows_nvidia(12), [](auto& r) { r.storage_free_gb = 30; }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"storage 29",
         with(windows_nvidia(12), [](auto& r) { r.storage_free_gb = 29; }),
         "conditional",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "warn", "ok"},
         2},
        {"storage 15",
         with(windows_nvidia(12), [](auto& r) { r.storage_free_gb = 15; }),
         "conditional",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "warn", "ok"},
         2},
        {"storage 14",
         with(windows_nvidia(12), [](auto& r) { r.storage_free_gb = 14; }),
         "constrained",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "bad", "ok"},
         2},
        {"storage absent",
         with(windows_nvidia(12), [](auto& r) { r.storage_free_gb.reset(); }),
         "conditional",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "unknown", "ok"},
         2},
        {"geforce without vendor",
         with(windows_nvidia(12),
              [](auto& r) {
                  // No field says NVIDIA here, so the vendor has to be derived from "GeForce" in
                  // the GPU name.
                  r.gpu_vendor.reset();
                  r.gpu_name = "GeForce RTX 3060";
              }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"amd company name",
         with(windows_nvidia(12),
              [](auto& r) {
                  // The vendor is the spelled-out company name, and neither field contains "AMD".
                  // The baseline's driver version is still set, yet the driver check warns: on
                  // this path that version alone does not settle acceleration.
                  r.gpu_vendor = "Advanced Micro Devices, Inc.";
                  r.gpu_name = "Radeon RX 7800 XT";
              }),
         "conditional",
         "comfyui_windows_amd_experimental",
         {"warn", "ok", "ok", "warn"},
         2},
        {"nvidia vendor wins over amd name",
         with(windows_nvidia(12), [](auto& r) { r.gpu_name = "AMD Radeon"; }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"geforce name wins over amd vendor",
         with(windows_nvidia(12),
              [](auto& r) {
                  // Mirror of the previous row, where an NVIDIA vendor beats an AMD name. Together
                  // they require that NVIDIA evidence in either field wins, so the order of the
                  // vendor tests matters in both directions.
                  r.gpu_vendor = "AMD";
                  r.gpu_name = "GeForce GTX 1080";
              }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"windows intel arc",
         with(windows_nvidia(12),
              [](auto& r) {
                  // Shares vendor, OS and expected statuses with the Iris row below. The
                  // installation path is what differs, so "Arc" in the name has to select the XPU
                  // path.
                  r.gpu_vendor = "Intel";
                  r.gpu_name = "Intel Arc A770";
              }),
         "conditional",
         "comfyui_manual_intel_xpu",
         {"warn", "ok", "ok", "warn"},
         2},
        {"windows intel iris",
         with(windows_nvidia(12),
              [](auto& r) {
                  r.gpu_vendor = "Intel";
                  r.gpu_name = "Intel Iris Xe";
              }),
         "conditional",
         "comfyui_manual_intel_check",
         {"warn", "ok", "ok", "warn"},
         2},
        {"linux intel arc",
         with(windows_nvidia(12),
              [](auto& r) {
                  // Same card as the Windows Arc row, with the OS as the one change that moves the
                  // path. "Ubuntu 24.04" does not contain "linux", so the distribution name itself
                  // must map to the Linux family; "Fedora 40" below needs the same.
                  r.os_name = "Ubuntu 24.04";
                  r.gpu_vendor = "Intel";
                  r.gpu_name = "Intel Arc A770";
              }),
         "conditional",
         "comfyui_manual_linux_xpu",
         {"warn", "ok", "ok", "warn"},
         2},
        {"linux nvidia",
         with(windows_nvidia(12), [](auto& r) { r.os_name = "Debian GNU/Linux 12"; }),
         "ready",
         "comfyui_manual_linux_cuda",
         {"ok", "ok", "ok", "ok"},
         1},
        {"windows and linux",
         with(windows_nvidia(12), [](auto& r) { r.os_name = "Windows Subsystem for Linux"; }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"linux amd rocm",
         with(windows_nvidia(12),
              [](auto& r) {
                  // The driver version is cleared, so the ok driver check rests on the ROCm
                  // version alone. The GPU check still warns on this path, which keeps the status
                  // conditional although there is one action.
                  r.os_name = "Fedora 40";
                  r.gpu_vendor = "AMD";
                  r.gpu_name = "Radeon";
                  r.rocm_version = "6.1";
                  r.driver_version.reset();
              }),
         "conditional",
         "comfyui_manual_linux_rocm",
         {"warn", "ok", "ok", "ok"},
         1},
        {"macos apple unified 24",
         [] {
             // Built from an empty request, since the baseline would bring in VRAM and a driver
             // version. Without VRAM, memory is rated from the 24 GB of unified RAM and warns. The
             // driver check warns too, where a request with no facts at all gets unknown: knowing
             // the Apple GPU is enough to change it.
             ImageReadinessRequest r;
             r.os_name = "macOS 15";
             r.gpu_vendor = "Apple";
             r.gpu_name = "Apple M4 Pro";
             r.unified_memory = true;
             r.ram_gb = 24;
             r.storage_free_gb = 200;
             return r;
         }(),
         "conditional",
         "comfyui_manual_apple_silicon",
         {"warn", "warn", "ok", "warn"},
         2},
        {"darwin nvidia",
         with(windows_nvidia(12), [](auto& r) { r.os_name = "Darwin 23"; }),
         "conditional",
         "comfyui_manual_review",
         {"unknown", "ok", "ok", "ok"},
         1},
        {"apple on windows",
         with(windows_nvidia(12),
              [](auto& r) {
                  // An Apple GPU has no path on Windows, so the path falls back to manual review
                  // and the GPU check is unknown rather than bad. The "darwin nvidia" row above
                  // does the same for the opposite mismatch, but keeps its driver check ok.
                  r.gpu_vendor = "Apple";
                  r.gpu_name = "Apple GPU";
              }),
         "conditional",
         "comfyui_manual_review",
         {"unknown", "ok", "ok", "warn"},
         2},
        {"cpu only",
         with(windows_nvidia(12), [](auto& r) { r.gpu_category = "CPU-Only"; }),
         "cpu_only",
         "comfyui_desktop_windows_nvidia",
         {"bad", "ok", "ok", "ok"},
         1},
        {"cpu only, gpu unconfirmed",
         [] {
             // The category is spelled with an underscore here and with a hyphen and capitals in
             // the row above; both must be recognised. With no GPU named, the GPU check stays
             // unknown instead of bad, yet the overall status is still cpu_only.
             ImageReadinessRequest r;
             r.os_name = "Windows 11";
             r.gpu_category = "cpu_only";
             return r;
         }(),
         "cpu_only",
         "comfyui_manual_review",
         {"unknown", "unknown", "unknown", "unknown"},
         3},
        {"cpu only with unified memory",
         with(windows_nvidia(12),
              [](auto& r) {
                  // Unified memory overrides the CPU-only category: the same category without it
                  // gives cpu_only two rows above, and here the machine rates ready with its GPU
                  // check ok.
                  r.gpu_category = "cpu-only";
                  r.unified_memory = true;
              }),
         "ready",
         "comfyui_desktop_windows_nvidia",
         {"ok", "ok", "ok", "ok"},
         1},
        {"name of spaces",
         [] {
             // A name made of spaces must count as no name, and the vendor is absent as well. The
             // 8 GB of VRAM still earns an ok memory check, but without an identified GPU the
             // overall status stays unknown.
             ImageReadinessRequest r;
             r.os_name = "Windows 11";
             r.gpu_name = "   ";
             r.vram_gb = 8;
             return r;
         }(),
         "unknown",
         "comfyui_manual_review",
         {"unknown", "ok", "unknown", "unknown"},
         3},
    };
    // EXPECT lets the loop go on after a failure, and the row name is printed with each mismatch,
    // so one run shows the full set of rows a rule change affects.
    for (const auto& c : cases) {
        const ImageReadinessReport report = assess_image_readiness(c.request);
        EXPECT_EQ(report.status, c.status) << c.name;
        EXPECT_EQ(report.installation_path.key, c.path) << c.name;
        EXPECT_EQ(statuses(report), c.checks) << c.name;
        EXPECT_EQ(report.next_actions.size(), c.actions) << c.name;
    }
}

TEST(ImageReadiness, DetailsThatDependOnTheFacts) {
    // An empty request must still give the full set of checks, since the lines below index into
    // them. The second action repeats the storage check's detail word for word, so changing that
    // wording changes both places.
    const ImageReadinessReport empty = assess_image_readiness({});
    EXPECT_EQ(empty.checks[0].detail,
              "Le GPU n'est pas confirmé ; aucun backend ne peut être recommandé.");
    EXPECT_EQ(empty.checks[1].detail,
              "La VRAM n'est pas confirmée ; impossible d'estimer honnêtement la marge.");
    EXPECT_EQ(empty.next_actions[1].detail, empty.checks[2].detail);
    EXPECT_EQ(empty.next_actions[2].key, "check_acceleration");

    // A blank name with a known vendor gives the generic "GPU détecté" wording, while the CUDA
    // path is still recognised from the vendor.
    ImageReadinessRequest spaced;
    spaced.os_name = "Windows 11";
    spaced.gpu_vendor = "NVIDIA";
    spaced.gpu_name = "   ";
    EXPECT_EQ(assess_image_readiness(spaced).checks[0].detail,
              "GPU détecté : parcours CUDA reconnu pour ComfyUI.");
    // Blankness is judged apart from what is printed: a name with visible characters appears
    // exactly as received, spaces included. That is why the expected text has one space before
    // "RTX" and two before the colon.
    spaced.gpu_name = " RTX 4070 ";
    EXPECT_EQ(assess_image_readiness(spaced).checks[0].detail,
              " RTX 4070  : parcours CUDA reconnu pour ComfyUI.");

    // This confidence value alone, with no GPU or VRAM fact beside it, replaces the general "VRAM
    // not confirmed" wording with the one for a Linux card whose memory the scan did not measure.
    ImageReadinessRequest lspci;
    lspci.vram_confidence = "lspci_no_memory";
    EXPECT_EQ(assess_image_readiness(lspci).checks[1].detail,
              "Le GPU Linux est détecté mais sa VRAM n'est pas mesurée par le scan.");
    // Unified memory without a RAM figure must say that the capacity is unconfirmed and that this
    // is not dedicated VRAM, instead of reporting VRAM as missing.
    ImageReadinessRequest unified;
    unified.unified_memory = true;
    EXPECT_EQ(assess_image_readiness(unified).checks[1].detail,
              "Mémoire unifiée détectée, capacité non confirmée ; ce n'est pas une VRAM dédiée et "
              "le budget réel doit être mesuré.");
    unified.vram_gb = 4; // a VRAM figure decides even with unified memory
    EXPECT_EQ(assess_image_readiness(unified).checks[1].label, "Mémoire graphique");
}

TEST(ImageReadiness, HeadlineAndSummaryByStatus) {
    const auto report = [](ImageReadinessRequest r) { return assess_image_readiness(r); };
    // The GPU name is left out on purpose for the wording: the summary says the GPU is unconfirmed
    // although the vendor alone selects the Apple Silicon path. The 24 GB in the text come from
    // ram_gb, because unified_memory is set and vram_gb is not.
    ImageReadinessRequest apple;
    apple.os_name = "macOS";
    apple.gpu_vendor = "Apple";
    apple.unified_memory = true;
    apple.ram_gb = 24;
    ImageReadinessRequest cpu;
    cpu.gpu_category = "cpu-only";
    // One row per overall status, five in total. The ready summary names the path label, the
    // conditional one quotes the path detail, and the last two carry fixed sentences without
    // machine facts.
    const struct {
        ImageReadinessReport got;
        const char* headline;
        const char* summary;
    } cases[] = {
        {report(windows_nvidia(12)), "Prête pour commencer en IA Image",
         "NVIDIA GeForce RTX 4070, 12 Go de VRAM. Parcours conseillé : ComfyUI Desktop Windows. La "
         "performance reste à mesurer sur un premier rendu."},
        {report(apple), "Compatible sous conditions",
         "GPU non confirmé, 24 Go de mémoire unifiée. ComfyUI documente Apple Silicon ; Local "
         "Tarvelo n'est pas distribué pour macOS dans ce palier. Aucun résultat d'image n'est "
         "encore mesuré."},
        {report(windows_nvidia(4)), "Possible, mais la machine est contrainte",
         "NVIDIA GeForce RTX 4070, 4 Go de VRAM. Corrigez les alertes avant de compter sur un "
         "usage fluide."},
        {report(cpu), "Mode CPU seulement",
         "Un test manuel reste possible, mais il serait lent et ne justifie pas encore une "
         "installation automatisée."},
        {report({}), "Diagnostic IA Image incomplet",
         "Le scan ne confirme pas assez de faits pour choisir un backend ou annoncer une "
         "compatibilité."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.headline, c.headline);
        EXPECT_EQ(c.got.summary, c.summary);
    }
}

TEST(ImageReadiness, ReportTextKeepsTheDeclaredOrder) {
    // 20 GB lies between the storage limits, so the storage check warns, the status turns
    // conditional and a second action appears. One document thus shows both ok and warn checks and
    // more than one action.
    ImageReadinessRequest r = windows_nvidia(12);
    r.storage_free_gb = 20;
    // The comparison is byte for byte, so it fixes member order, the absence of spaces and the
    // accents written as plain UTF-8. The adjacent raw strings join without a separator; a blank
    // left at the end of a piece becomes part of the expected text.
    const std::string expected =
        R"({"schema_version":"kelvanor.image_readiness.v1","status":"conditional","title":"IA Image",)"
        R"("headline":"Compatible sous conditions","summary":"NVIDIA GeForce RTX 4070, 12 Go de VRAM. )"
        R"(Parcours officiel le plus direct pour Windows avec GPU NVIDIA/CUDA. Aucun résultat d'image n'est encore mesuré.",)"
        R"("installation_path":{"key":"comfyui_desktop_windows_nvidia","label":"ComfyUI Desktop Windows",)"
        R"("support_level":"official_beta","detail":"Parcours officiel le plus direct pour Windows avec GPU NVIDIA/CUDA.",)"
        R"("documentation_url":"https://docs.comfy.org/installation/desktop/windows"},)"
        R"("checks":[{"key":"gpu","label":"GPU","status":"ok","detail":"NVIDIA GeForce RTX 4070 : parcours CUDA reconnu pour ComfyUI."},)"
        R"({"key":"memory","label":"Mémoire graphique","status":"ok","detail":"12 Go de VRAM : bonne marge estimée pour commencer et élargir les workflows."},)"
        R"({"key":"storage","label":"Stockage","status":"warn","detail":"20 Go libres : le socle peut tenir, mais les modèles rempliront vite le disque."},)"
        R"({"key":"driver","label":"Accélération","status":"ok","detail":"Pilote NVIDIA/CUDA signalé ; le premier rendu doit encore confirmer l'exécution."}],)"
        R"("next_actions":[{"key":"review_installation_path","label":"Suivre le parcours ComfyUI Desktop Windows",)"
        R"("detail":"Lire le guide avant tout téléchargement ou changement du système."},)"
        R"({"key":"check_storage","label":"Vérifier l'espace disque","detail":"20 Go libres : le socle peut tenir, mais les modèles rempliront vite le disque."}],)"
        R"("limits":["Ce diagnostic n'installe ni ComfyUI, ni modèle, ni custom node.",)"
        R"("Aucune vitesse de génération ni qualité d'image n'a été mesurée.",)"
        R"("La mémoire nécessaire varie selon le modèle, la résolution, le batch et les optimisations.",)"
        R"("La compatibilité exacte doit être confirmée par un premier rendu local."],)"
        R"("installation_available":false,"benchmark_available":false,)"
        R"("evidence":{"source":"local_hardware_scan","support_ruleset":"comfyui.official_docs.2026-08-08",)"
        R"("support_checked_on":"2026-08-08","image_performance_measured":false,"compatibility_is_estimate":true,)"
        R"("raw_files_scanned":false,"model_download_started":false}})";
    EXPECT_EQ(serialize_image_readiness_report(assess_image_readiness(r)), expected);
}

TEST(ImageReadiness, DecodingTable) {
    // 4294967295 is the largest value 32 bits hold, so it passes and 4294967296 fails instead of
    // wrapping to 0. 8.0 is refused although it is whole, because its JSON type is a float.
    // Unknown keys are ignored, while the array form needs its thirteen positions, with null
    // allowed for an absent value.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {R"({})", true},
        {R"({"ram_gb":31.5})", false},
        {R"({"vram_gb":-1})", false},
        {R"({"vram_gb":4294967296})", false},
        {R"({"vram_gb":4294967295})", true},
        {R"({"vram_gb":8.0})", false},
        {R"({"unified_memory":null})", false},
        {R"({"unified_memory":"true"})", false},
        {R"({"os_name":3})", false},
        {R"({"other":1,"os_name":null})", true},
        {R"(["Windows",16,"RTX","NVIDIA","dedicated",12,false,100,"560","12.6",null,null,"nvidia-smi"])",
         true},
        {R"(["Windows",16,"RTX","NVIDIA","dedicated",12,false,100,"560","12.6",null,null])", false},
        {R"("Windows")", false},
        {R"(null)", false},
    };
    for (const auto& c : cases) {
        const auto decoded = ImageReadinessRequest::from_value(json::parse(c.text));
        EXPECT_EQ(decoded.has_value(), c.accepted) << c.text;
    }
    // Array values are matched by position in the declared field order. Index 6 is true here,
    // unlike in the table, and index 12 holds "smi", so reading both back proves that the middle
    // and the end land in the right fields.
    const auto array = ImageReadinessRequest::from_value(json::parse(
        R"(["Windows",16,"RTX","NVIDIA","dedicated",12,true,100,"560","12.6","6.1","nvidia","smi"])"));
    // ASSERT stops the test here, because the next two lines dereference the result.
    ASSERT_TRUE(array);
    EXPECT_EQ(array->vram_confidence, "smi");
    EXPECT_TRUE(array->unified_memory);
    EXPECT_EQ(ImageReadinessRequest::from_value(json::parse("\"x\"")).error(),
              "invalid type: string \"x\", expected struct ImageReadinessRequest");
}

// What the image panel's page tests read as the backend answers it: the
// probe of a ComfyUI that runs on a 12 GB RTX 3060, and the rating of a
// GPU-less scan of this machine without and with what that probe confirmed,
// each beside the request the page sends. KELVANOR_UPDATE_FIXTURES=1 writes
// the document again after a deliberate change.
TEST(ImageReadiness, ComfyuiProbeFixtureForThePage) {
    // 12884901888 bytes is 12 × 1073741824, the 12 GB of the card, and 11811160064 is 11 of the
    // same units. The OS "posix" matches none of the families the probe parser knows, so the
    // fixture carries os_family "other".
    const json stats = json::parse(R"({"system":{"os":"posix","comfyui_version":"0.3.50",
        "python_version":"3.12.7","pytorch_version":"2.7.1+cu128","embedded_python":false},
        "devices":[{"name":"cuda:0 NVIDIA GeForce RTX 3060 : cudaMallocAsync","type":"cuda",
        "index":0,"vram_total":12884901888,"vram_free":11811160064,
        "torch_vram_total":0,"torch_vram_free":0}]})");
    // The reply is described by hand with fixed figures, as a real request would give a different
    // elapsed time on each run. The byte count is the length of the compact dump, not of the
    // indented text above.
    RuntimeProbeResponse response;
    response.http_status = 200;
    response.elapsed_ms = 12;
    response.bytes_read = stats.dump().size();
    response.content_type_json = true;
    ComfyuiRuntimeProbe probe = parse_comfyui_system_stats(stats, 8188, response);
    ASSERT_TRUE(probe.detected());
    // The parser stamps the probe with the current time. Replacing that stamp with a constant
    // keeps the fixture identical from run to run; without it the final comparison would fail.
    probe.observed_at_ms = 1'767'000'000'000;

    const char* scan_only = R"({"os_name":"Debian GNU/Linux","ram_gb":32,"gpu_name":null,
        "gpu_vendor":null,"gpu_category":null,"vram_gb":null,"unified_memory":false,
        "storage_free_gb":300,"driver_version":null,"cuda_version":null,"rocm_version":null,
        "kernel_driver":null,"vram_confidence":null})";
    // Only the two facts the probe confirmed are added, so the difference between the two reports
    // comes from the GPU name and its 12 GB. Vendor and driver stay null, leaving the vendor to be
    // derived from the name.
    json confirmed = json::parse(scan_only);
    confirmed["gpu_name"] = "NVIDIA GeForce RTX 3060";
    confirmed["vram_gb"] = 12;
    ordered_json assessments = ordered_json::array();
    for (const json& request : {json::parse(scan_only), confirmed}) {
        auto decoded = ImageReadinessRequest::from_value(request);
        ASSERT_TRUE(decoded) << decoded.error();
        // Reparsing into ordered_json keeps the report's members in declared order. The request
        // comes from a plain json dump, whose keys are sorted, so its members appear
        // alphabetically in the fixture.
        assessments.push_back({{"request", ordered_json::parse(request.dump())},
                               {"report", ordered_json::parse(serialize_image_readiness_report(
                                              assess_image_readiness(*decoded)))}});
    }
    const ordered_json document = {
        {"probe", ordered_json::parse(serialize_comfyui_runtime_probe(probe))},
        {"assessments", assessments}};
    // The final newline belongs to the compared text, so a fixture saved without it does not
    // match.
    const std::string text = document.dump(2) + "\n";
    const std::filesystem::path path = std::filesystem::path(KELVANOR_FIXTURES_DIR) / "image" /
                                       "readiness-with-comfyui-probe.json";
    // The first character of the variable decides; unset or empty leaves the file alone. The
    // comparison still runs after a write and then reads back what was just written.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text);
    EXPECT_EQ(test::read_text_file(path), text);
}

} // namespace
} // namespace kelvanor
