/*
 * Decides whether a machine may be sent to the official ComfyUI Desktop download and, after
 * consent, opens that address in the browser. Scan facts become a plan with a preflight, warnings,
 * blockers and one status; the status picks the texts and whether the action is offered. The
 * launch makes its own scan and plan, and the confirmation refuses a plan without an available
 * action, so a plan displayed earlier carries no authority. Nothing is kept between calls.
 */
#include "image/image_install_handoff.hpp"

#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/plain_text.hpp"
#include "image/image_facts.hpp"
#include "image/image_readiness.hpp"

#include <exception>

namespace kelvanor {
namespace {

// Below 15 blocks, 15 to 29 warns, 30 and above passes silently.
constexpr std::uint32_t kStorageMinimumGb = 15;
constexpr std::uint32_t kStorageComfortGb = 30;
constexpr std::uint32_t kVramWarningGb = 6;

// Trims but keeps the case, since the result is shown to the user; a blank text gets the fallback
// just as an absent one does.
std::string display_name(const std::optional<std::string>& text, std::string_view fallback) {
    const std::string_view trimmed = text ? trim_white_space(*text) : std::string_view{};
    return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

// The readiness families, without Apple: the hand-off knows no Apple road.
std::string handoff_vendor(const ImageInstallHandoffRequest& request) {
    const std::string_view family = image_vendor_family(request.gpu_vendor, request.gpu_name);
    // As "unknown" the GPU counts as unsupported, which leads to the "guide_only" status.
    return family == "apple" ? "unknown" : std::string(family);
}

struct StatusTexts {
    std::string_view status, headline, summary;
    bool action;
};

// Has a row for each status that `prepare_image_install_handoff` can assign. A new status needs a
// row here too, or the plan keeps its default texts and action. Only the two eligible rows allow
// the action.
constexpr StatusTexts kStatusTexts[] = {
    {"eligible", "Téléchargement officiel disponible",
     "Le préflight local autorise le relais vers ComfyUI Desktop Windows.", true},
    {"eligible_with_warning", "Téléchargement possible avec réserve",
     "Le relais officiel est disponible, mais les avertissements doivent être lus avant de "
     "continuer.",
     true},
    {"review_required", "Vérification incomplète",
     "Le scan doit confirmer le stockage et le pilote avant d'ouvrir le téléchargement.", false},
    {"blocked", "Téléchargement bloqué par le préflight",
     "Libérez de l'espace disque puis relancez le scan avant de continuer.", false},
    {"guide_only", "Guide adapté requis",
     "Cette configuration ne correspond pas au parcours Desktop Windows NVIDIA borné.", false},
};

// An unknown figure is written as null, so it cannot be mistaken for a measured 0.
ordered_json optional_figure(const std::optional<std::uint32_t>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

Result<ImageInstallHandoffRequest> decode_image_install_handoff_request(const json& value) {
    // The indexes below run from 0 to 6, in step with the 7 given here; a new field changes both.
    const auto reader = TRY(RecordReader::open(value, "ImageInstallHandoffRequest", 7));
    ImageInstallHandoffRequest r;
    r.os_name = TRY(reader.optional<std::string>(0, "os_name"));
    r.gpu_name = TRY(reader.optional<std::string>(1, "gpu_name"));
    r.gpu_vendor = TRY(reader.optional<std::string>(2, "gpu_vendor"));
    r.vram_gb = TRY(reader.optional<std::uint32_t>(3, "vram_gb"));
    r.storage_free_gb = TRY(reader.optional<std::uint32_t>(4, "storage_free_gb"));
    r.driver_version = TRY(reader.optional<std::string>(5, "driver_version"));
    r.cuda_version = TRY(reader.optional<std::string>(6, "cuda_version"));
    return r;
}

// Makes no system call and depends on the request alone, so the same facts give the same plan.
ImageInstallHandoffPlan prepare_image_install_handoff(const ImageInstallHandoffRequest& request) {
    ImageInstallHandoffPlan plan;
    HandoffPreflight& p = plan.preflight;
    p.os_name = display_name(request.os_name, "Système non confirmé");
    // A substring test after lower-casing: "Windows 11 Pro" passes.
    p.os_supported = image_contains(request.os_name, "windows");
    p.gpu_name = display_name(request.gpu_name, "GPU non confirmé");
    p.gpu_vendor = handoff_vendor(request);
    p.gpu_supported = p.gpu_vendor == "nvidia";
    p.dedicated_vram_gb = request.vram_gb;
    // Either version is enough; a text of white space alone counts as absent.
    p.driver_confirmed = !image_blank(request.driver_version) || !image_blank(request.cuda_version);
    p.storage_free_gb = request.storage_free_gb;
    // False both for too little space and for an unknown amount. The blockers and the status below
    // tell the two apart.
    p.storage_sufficient = request.storage_free_gb && *request.storage_free_gb >= kStorageMinimumGb;

    const std::optional<std::uint32_t>& storage = request.storage_free_gb;
    const bool storage_low = storage && *storage < kStorageMinimumGb;
    // These two warnings are in every plan, and the status test further down relies on that
    // number. Adding or removing one here means changing the threshold there.
    plan.warnings = {
        "ComfyUI Desktop pour Windows est encore distribué comme version bêta.",
        "Le lien officiel vise la dernière version disponible : Kelvanor ne fige ni la version ni "
        "son SHA-256 dans ce palier.",
    };
    // Too little space is a blocker, not a warning, hence the lower bound: 20 GB warns here, 12 GB
    // does not.
    if (storage && *storage >= kStorageMinimumGb && *storage < kStorageComfortGb)
        plan.warnings.push_back("Moins de " + image_figure(kStorageComfortGb) +
                                " Go sont libres : l'application peut tenir, mais les modèles "
                                "demanderont davantage d'espace.");
    // Video memory never blocks, it only warns: unknown or 5 GB adds a line, 6 GB does not.
    if (!request.vram_gb)
        plan.warnings.push_back(
            "La VRAM dédiée n'est pas confirmée ; aucune fluidité de génération n'est promise.");
    else if (*request.vram_gb < kVramWarningGb)
        plan.warnings.push_back("Moins de " + image_figure(kVramWarningGb) +
                                " Go de VRAM sont détectés : le parcours peut être très contraint "
                                "selon le modèle et la résolution.");

    // Each blocker is tested on its own, so the user sees all the reasons at once. The status
    // keeps just the most decisive one.
    if (!p.os_supported)
        plan.blockers.push_back("Le relais Desktop automatique est réservé à Windows ; utilisez "
                                "le guide adapté à votre système.");
    if (!p.gpu_supported)
        plan.blockers.push_back(
            "Le relais Desktop Windows n'est proposé qu'avec un GPU NVIDIA confirmé.");
    if (!storage)
        plan.blockers.push_back(
            "L'espace disque libre n'est pas confirmé ; le téléchargement reste bloqué.");
    else if (storage_low)
        plan.blockers.push_back("Il faut au moins " + image_figure(kStorageMinimumGb) +
                                " Go libres pour préparer ComfyUI Desktop.");
    if (!p.driver_confirmed)
        plan.blockers.push_back("Le pilote NVIDIA/CUDA n'est pas confirmé par le scan courant.");

    // The first match wins. An unsupported system or GPU comes first, because freeing space would
    // not help there; known low space comes before missing facts. Windows with NVIDIA, 10 GB free
    // and no driver version is "blocked", though it lists two blockers.
    if (!(p.os_supported && p.gpu_supported))
        plan.status = "guide_only";
    else if (storage_low)
        plan.status = "blocked";
    else if (!storage || !p.driver_confirmed)
        plan.status = "review_required";
    else if (plan.warnings.size() >= 3)
        plan.status = "eligible_with_warning";
    else
        plan.status = "eligible";
    for (const StatusTexts& row : kStatusTexts) {
        if (row.status == plan.status) {
            plan.headline = row.headline;
            plan.summary = row.summary;
            plan.action_available = row.action;
        }
    }
    return plan;
}

// Built from constants alone. The plan document and the launch both call it, so the address shown
// is the one opened.
std::string handoff_download_url() {
    return std::string(kComfyDownloadOrigin) + "/windows/nsis/x64";
}

// Keys are written in the order of the statements, so moving a line changes the output.
std::string serialize_image_install_handoff_plan(const ImageInstallHandoffPlan& plan) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = kImageInstallHandoffSchema;
    out["status"] = plan.status;
    out["title"] = "Installation guidée IA Image";
    out["headline"] = plan.headline;
    out["summary"] = plan.summary;
    out["action_available"] = plan.action_available;
    out["action_label"] =
        plan.action_available ? "Ouvrir le téléchargement officiel" : "Téléchargement indisponible";

    ordered_json source = ordered_json::object();
    source["product"] = "ComfyUI Desktop Windows";
    source["publisher"] = "Comfy Org";
    source["origin"] = kComfyDownloadOrigin;
    source["download_url"] = handoff_download_url();
    source["documentation_url"] = std::string(kComfyDocsOrigin) + "/installation/desktop/windows";
    source["release_channel"] = "beta";
    source["version_policy"] = "official_latest_unpinned";
    source["artifact_sha256_verified_by_kelvanor"] = false;
    source["support_ruleset"] = "comfyui.desktop.windows.official.2026-08-08";
    source["support_checked_on"] = "2026-08-08";
    out["source"] = std::move(source);

    const HandoffPreflight& p = plan.preflight;
    ordered_json preflight = ordered_json::object();
    preflight["os_name"] = p.os_name;
    preflight["os_supported"] = p.os_supported;
    preflight["gpu_name"] = p.gpu_name;
    preflight["gpu_vendor"] = p.gpu_vendor;
    preflight["gpu_supported"] = p.gpu_supported;
    preflight["dedicated_vram_gb"] = optional_figure(p.dedicated_vram_gb);
    preflight["driver_confirmed"] = p.driver_confirmed;
    preflight["storage_free_gb"] = optional_figure(p.storage_free_gb);
    // The threshold goes out with the measured figure so a reader can compare them without knowing
    // the rule.
    preflight["storage_minimum_gb"] = kStorageMinimumGb;
    preflight["storage_sufficient"] = p.storage_sufficient;
    preflight["network_required"] = true;
    out["preflight"] = std::move(preflight);
    out["warnings"] = plan.warnings;
    out["blockers"] = plan.blockers;

    // Fixed statements about what the hand-off does, independent of the plan; a change in
    // behaviour has to be reflected here by hand.
    ordered_json boundaries = ordered_json::object();
    boundaries["browser_handoff_only"] = true;
    for (const char* key :
         {"user_supplied_url_allowed", "installer_executed_by_kelvanor",
          "application_install_confirmed", "model_download_started", "custom_node_install_started",
          "driver_change_started", "personal_files_scanned"})
        boundaries[key] = false;
    out["boundaries"] = std::move(boundaries);
    return declared_json_text(out);
}

Result<ConfirmDialog> build_handoff_confirmation(const ImageInstallHandoffPlan& plan) {
    // This check is what stops a launch on an ineligible machine, as the dialog cannot be built
    // without it passing.
    if (!plan.action_available)
        return fail(std::string(kHandoffRefusedText));
    const HandoffPreflight& p = plan.preflight;
    // A plan from `prepare_image_install_handoff` that gets this far has a storage figure of at
    // least 15. The VRAM can still be missing, because that only warns.
    const std::string storage = p.storage_free_gb ? image_figure(*p.storage_free_gb) + " Go libres"
                                                  : std::string("espace libre non confirmé");
    const std::string vram = p.dedicated_vram_gb
                                 ? image_figure(*p.dedicated_vram_gb) + " Go de VRAM"
                                 : std::string("VRAM non confirmée");
    const std::string message =
        "Continuer vers le téléchargement officiel de ComfyUI Desktop Windows ?\n"
        "\n"
        "Source : " +
        std::string(kComfyDownloadOrigin) + "\nMachine : " + p.gpu_name + " · " + vram +
        "\nStockage : " + storage + " · minimum documenté " + image_figure(kStorageMinimumGb) +
        " Go\n"
        "Canal : bêta · Internet requis pendant l'initialisation.\n"
        "\n"
        "Le navigateur va s'ouvrir et le téléchargement de l'installateur peut commencer.\n"
        "Kelvanor n'exécutera pas l'installateur, n'installera aucun modèle, aucun custom node et "
        "ne modifiera aucun pilote.";
    return ConfirmDialog{"Ouvrir le téléchargement officiel ComfyUI", message,
                         "Ouvrir le téléchargement", "Annuler"};
}

// Takes no input: it states as fact that the dialog was accepted and the browser opened, so it may
// be called only after both have succeeded.
std::string serialize_handoff_receipt() {
    ordered_json out = ordered_json::object();
    out["schema_version"] = kImageInstallHandoffReceiptSchema;
    out["status"] = "official_download_handoff_opened";
    out["source_origin"] = kComfyDownloadOrigin;
    out["confirmed_by_native_dialog"] = true;
    out["browser_handoff_started"] = true;
    out["installer_download_may_start"] = true;
    for (const char* key :
         {"installer_executed_by_kelvanor", "application_install_confirmed",
          "model_download_started", "custom_node_install_started", "driver_change_started"})
        out[key] = false;
    return declared_json_text(out);
}

Result<std::string> launch_official_comfyui_handoff(const AppHandle& app,
                                                    const HandoffLaunchEnv& env) {
    // Starts as an error because the value is assigned inside the `try` and used after it.
    Result<MachineScan> scan = fail("");
    try {
        scan = env.scan();
    } catch (const std::exception& e) {
        return fail(std::string("Préflight IA Image interrompu : ") + e.what());
    }
    const MachineScan machine = TRY(std::move(scan));
    // Planned from the scan just made, so eligibility reflects the machine at the moment of
    // launch.
    const ImageInstallHandoffPlan plan =
        prepare_image_install_handoff(gpu_driver_summary_from_scan(machine));
    const ConfirmDialog dialog = TRY(build_handoff_confirmation(plan));
    // A dialog that fails returns its own error; a refusal by the user returns the cancelled text.
    // Neither reaches the opener.
    if (!TRY(confirm_in_native_dialog(app, dialog, kAccentedDialogTexts)))
        return fail(std::string(kHandoffCancelledText));
    // An opener error returns here, so no receipt claims a browser hand-off that did not happen.
    TRY(env.opener(handoff_download_url()));
    return serialize_handoff_receipt();
}

} // namespace kelvanor
