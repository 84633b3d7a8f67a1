/*
 * Rates a machine for local image generation from the facts of a hardware scan and writes the
 * result as JSON. Free-text system and GPU names are first reduced to a few family words, which
 * then choose an installation path from a table and steer the GPU and driver checks. The four
 * checks give one overall status, and the status picks the headline and summary, so each stage
 * must run after the one it reads. The checks are found again by their position, which makes their
 * order part of the logic. Nothing is measured here: the memory and disk verdicts are fixed
 * thresholds on the reported figures.
 */
#include "image/image_readiness.hpp"

#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "image/image_facts.hpp"
#include "platform/external_links.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The views point at string literals, so rows can be constexpr and outlive any report. doc_path is
// only the part after the documentation origin and must start with a slash, since the two are
// joined as they stand.
struct PathRow {
    std::string_view os;
    std::string_view vendor;
    std::string_view key, label, support_level, detail, doc_path;
};

// Rows tried in order; the Windows Intel row splits on the GPU name below.
constexpr PathRow kPathRows[] = {
    {"windows", "nvidia", "comfyui_desktop_windows_nvidia", "ComfyUI Desktop Windows",
     "official_beta", "Parcours officiel le plus direct pour Windows avec GPU NVIDIA/CUDA.",
     "/installation/desktop/windows"},
    {"windows", "amd", "comfyui_windows_amd_experimental", "ComfyUI manuel/portable AMD",
     "experimental_limited",
     "Sous Windows, le parcours AMD officiel reste expérimental et dépend de la génération "
     "exacte du GPU.",
     "/installation/comfyui_portable_windows"},
    {"windows", "intel-arc", "comfyui_manual_intel_xpu", "Installation manuelle Intel XPU",
     "hardware_dependent",
     "Le parcours Intel Arc passe par PyTorch XPU et doit être validé sur le GPU exact.",
     "/installation/manual_install"},
    {"windows", "intel", "comfyui_manual_intel_check", "Installation manuelle à vérifier",
     "hardware_dependent",
     "Le GPU Intel détecté n'est pas identifié comme Arc ; vérifiez l'accélération avant "
     "installation.",
     "/installation/manual_install"},
    {"linux", "nvidia", "comfyui_manual_linux_cuda", "Installation manuelle Linux CUDA",
     "official_manual",
     "Il n'existe pas encore de paquet Desktop Linux officiel ; utilisez le parcours manuel CUDA.",
     "/installation/desktop/linux"},
    {"linux", "amd", "comfyui_manual_linux_rocm", "Installation manuelle Linux ROCm",
     "hardware_dependent",
     "Le parcours ROCm dépend du GPU AMD et de la pile Linux réellement disponibles.",
     "/installation/manual_install"},
    {"linux", "intel", "comfyui_manual_linux_xpu", "Installation manuelle Linux XPU",
     "hardware_dependent",
     "Le parcours Intel utilise PyTorch XPU et doit être confirmé sur le matériel exact.",
     "/installation/manual_install"},
    {"macos", "apple", "comfyui_manual_apple_silicon", "Installation manuelle Apple Silicon",
     "official_manual",
     "ComfyUI documente Apple Silicon ; Local Tarvelo n'est pas distribué pour macOS dans ce "
     "palier.",
     "/installation/manual_install"},
};

// Used when no row matches, for example for NVIDIA on macOS or any unknown family. It stands
// outside the table, so its empty os and vendor are never compared.
constexpr PathRow kReviewPath = {"",
                                 "",
                                 "comfyui_manual_review",
                                 "Parcours manuel à déterminer",
                                 "unknown",
                                 "Le scan ne permet pas de choisir honnêtement un backend ComfyUI.",
                                 "/installation/system_requirements"};

// Looks up the exact pair of system and vendor families; the family words must be spelled as in
// the table, or the lookup silently ends at the review path. Linux with amd, for instance, gives
// comfyui_manual_linux_rocm.
ImageInstallationPath installation_path(std::string_view os, std::string_view vendor,
                                        const ImageReadinessRequest& request) {
    std::string_view row_vendor = vendor;
    // The Arc distinction exists only for Windows and only inside this lookup: Intel on Linux has
    // a single row, and the checks still see plain intel. An "Intel Arc A770" on Windows thus gets
    // the XPU path, while an Intel GPU without arc in its name gets the path that asks for
    // verification first.
    if (os == "windows" && vendor == "intel" && image_contains(request.gpu_name, "arc"))
        row_vendor = "intel-arc";
    const PathRow* found = &kReviewPath;
    for (const PathRow& row : kPathRows) {
        if (row.os == os && row.vendor == row_vendor) {
            found = &row;
            break;
        }
    }
    return {std::string(found->key), std::string(found->label), std::string(found->support_level),
            std::string(found->detail),
            std::string(kComfyDocsOrigin) + std::string(found->doc_path)};
}

// Facts derived once from the request and shared by the checks and the overall status, so that
// they cannot disagree on the families. The views refer to literals returned by the family
// functions, not to the request's strings.
struct Conditions {
    std::string_view os;
    std::string_view vendor;
    bool gpu_unconfirmed;
    bool cpu_only;
    bool platform_unknown;
};

// The two early returns come before the vendor branches: with no sign of a GPU the answer is
// unknown even if the category says CPU only, and a CPU-only category outranks a recognised vendor
// name.
ImageReadinessCheck gpu_check(const Conditions& c, const ImageReadinessRequest& request) {
    ImageReadinessCheck check{"gpu", "GPU", "", ""};
    if (c.gpu_unconfirmed) {
        check.status = "unknown";
        check.detail = "Le GPU n'est pas confirmé ; aucun backend ne peut être recommandé.";
        return check;
    }
    if (c.cpu_only) {
        check.status = "bad";
        check.detail =
            "Aucun accélérateur exploitable n'est confirmé ; le mode CPU serait très lent.";
        return check;
    }
    std::string_view suffix;
    if (c.vendor == "nvidia" && (c.os == "windows" || c.os == "linux")) {
        check.status = "ok";
        suffix = " : parcours CUDA reconnu pour ComfyUI.";
    } else if (c.vendor == "amd" && c.os == "windows") {
        check.status = "warn";
        suffix = " : support Windows AMD expérimental et limité au matériel officiellement pris "
                 "en charge.";
    } else if (c.vendor == "amd" && c.os == "linux") {
        check.status = "warn";
        suffix = " : parcours ROCm possible, compatibilité exacte à vérifier.";
    } else if (c.vendor == "intel") {
        // Intel gets the same answer on every system, so os is not tested here. Pairs without a
        // branch, such as AMD on macOS or Apple on Windows, end in the last one as unknown.
        check.status = "warn";
        suffix = " : parcours XPU dépendant du GPU et du pilote exacts.";
    } else if (c.vendor == "apple" && c.os == "macos") {
        check.status = "warn";
        suffix = " : parcours manuel hors distribution Local Tarvelo actuelle.";
    } else {
        check.status = "unknown";
        suffix = " : backend ComfyUI non déterminé.";
    }
    // The name may be blank even here, because a known vendor or a VRAM figure alone is enough to
    // get past the first test. It is dereferenced only when it is not blank.
    check.detail =
        (image_blank(request.gpu_name) ? std::string("GPU détecté") : *request.gpu_name) +
        std::string(suffix);
    return check;
}

// A VRAM figure outranks the unified memory flag, and the RAM figure is used only for unified
// memory. A reported 0 GB is a figure and rates bad; only an absent value can end as unknown.
ImageReadinessCheck memory_check(const ImageReadinessRequest& request) {
    if (request.vram_gb) {
        const std::uint32_t vram = *request.vram_gb;
        // The limits are tried from the top, so each arm covers the range up to the one before: 12
        // and more and 8 to 11 are ok with different texts, 6 and 7 warn, 5 and less is bad. The
        // suffixes start with a space because the figure is put directly in front of them.
        const auto [status, suffix] =
            vram >= 12  ? std::pair{"ok", " Go de VRAM : bonne marge estimée pour commencer et "
                                          "élargir les workflows."}
            : vram >= 8 ? std::pair{"ok", " Go de VRAM : palier estimé cohérent pour des "
                                          "workflows courants, à mesurer."}
            : vram >= 6
                ? std::pair{"warn",
                            " Go de VRAM : réglages économes et choix du modèle nécessaires."}
                : std::pair{"bad", " Go de VRAM : génération GPU contrainte ; aucun "
                                   "workflow fluide n'est garanti."};
        return {"memory", "Mémoire graphique", status, image_figure(vram) + suffix};
    }
    // Unified memory stays at warn whatever the capacity, so such a machine without a VRAM figure
    // can never reach the ready status.
    if (request.unified_memory) {
        constexpr std::string_view tail =
            " ; ce n'est pas une VRAM dédiée et le budget réel doit être mesuré.";
        std::string detail =
            request.ram_gb ? image_figure(*request.ram_gb) + " Go de mémoire unifiée détectés" +
                                 std::string(tail)
                           : "Mémoire unifiée détectée, capacité non confirmée" + std::string(tail);
        return {"memory", "Mémoire unifiée", "warn", std::move(detail)};
    }
    // The confidence marker changes only the explanation; both cases remain unknown.
    const bool unmeasured = image_contains(request.vram_confidence, "lspci") ||
                            image_contains(request.vram_confidence, "no_memory");
    return {"memory", "Mémoire graphique", "unknown",
            unmeasured
                ? "Le GPU Linux est détecté mais sa VRAM n'est pas mesurée par le scan."
                : "La VRAM n'est pas confirmée ; impossible d'estimer honnêtement la marge."};
}

// An absent figure is unknown, but 0 is a real figure and rates bad. From 30 GB the check is ok,
// 15 to 29 warns, and 14 or less is bad, which makes the whole report constrained on a known
// platform.
ImageReadinessCheck storage_check(const ImageReadinessRequest& request) {
    if (!request.storage_free_gb)
        return {"storage", "Stockage", "unknown",
                "Espace libre non confirmé ; vérifiez au moins 15 Go, davantage pour les modèles."};
    const std::uint32_t free = *request.storage_free_gb;
    const auto [status, suffix] =
        free >= 30   ? std::pair{"ok", " Go libres : marge raisonnable pour l'application et un "
                                       "premier modèle."}
        : free >= 15 ? std::pair{"warn", " Go libres : le socle peut tenir, mais les modèles "
                                         "rempliront vite le disque."}
                     : std::pair{"bad", " Go libres : sous le minimum prudent de 15 Go pour le "
                                        "socle Desktop."};
    return {"storage", "Stockage", status, image_figure(free) + suffix};
}

// Answers by vendor and never returns bad, so a missing driver can hold a machine back from ready
// but cannot by itself make it constrained.
ImageReadinessCheck driver_check(const Conditions& c, const ImageReadinessRequest& request) {
    const auto check = [](const char* status, const char* detail) {
        return ImageReadinessCheck{"driver", "Accélération", status, detail};
    };
    if (c.vendor == "nvidia") {
        // Any one of the three traces is enough, since a scan may report a kernel driver or a CUDA
        // version without a driver version.
        if (!image_blank(request.driver_version) || !image_blank(request.kernel_driver) ||
            !image_blank(request.cuda_version))
            return check("ok", "Pilote NVIDIA/CUDA signalé ; le premier rendu doit encore "
                               "confirmer l'exécution.");
        return check("warn",
                     "Pilote NVIDIA/CUDA non confirmé ; vérifiez le pilote avant l'installation.");
    }
    if (c.vendor == "amd") {
        // ROCm counts only on Linux. A ROCm version reported on Windows still gets the
        // experimental warning, and the last return takes Linux without ROCm as well as AMD on any
        // other system.
        if (c.os == "linux" && !image_blank(request.rocm_version))
            return check("ok", "ROCm est signalé ; la prise en charge du GPU exact doit encore "
                               "être validée.");
        if (c.os == "windows")
            return check("warn", "Le pilote peut être présent, mais le backend AMD Windows reste "
                                 "expérimental.");
        return check("warn", "ROCm n'est pas confirmé ; validez la pile du GPU exact.");
    }
    if (c.vendor == "intel")
        return check("warn",
                     "Le parcours PyTorch XPU doit être validé avec le pilote et le GPU exacts.");
    if (c.vendor == "apple")
        return check("warn",
                     "Le parcours Metal est manuel et hors distribution Local Tarvelo actuelle.");
    return check("unknown", "Aucun backend d'accélération n'est confirmé.");
}

// The order of the tests is the precedence of the statuses: cpu_only, unknown, constrained, then
// ready or conditional. A machine with an unknown system and 3 GB free therefore reads unknown,
// not constrained.
std::string overall_status(const Conditions& c, const std::vector<ImageReadinessCheck>& checks) {
    // Must come before the search for a bad check, because the GPU check is usually bad in this
    // case and would turn the status into constrained.
    if (c.cpu_only)
        return "cpu_only";
    if (c.platform_unknown)
        return "unknown";
    if (std::any_of(checks.begin(), checks.end(),
                    [](const ImageReadinessCheck& check) { return check.status == "bad"; }))
        return "constrained";
    // Positions 1, 2 and 3 are memory, storage and driver, as filled by assess_image_readiness.
    // The GPU check is left out because NVIDIA on Windows or Linux, required below, already makes
    // it ok at this point.
    const bool rest_ok =
        checks[1].status == "ok" && checks[2].status == "ok" && checks[3].status == "ok";
    // Only NVIDIA can be ready. An AMD card on Linux with ROCm, 16 GB of VRAM and 100 GB free
    // passes the three other checks and still ends as conditional.
    if (c.vendor == "nvidia" && (c.os == "windows" || c.os == "linux") && rest_ok)
        return "ready";
    return "conditional";
}

// Reads the status and the installation path from the report, so both must be set before the call.
// A status without a branch of its own falls to the incomplete-diagnosis text, which is how
// unknown is handled.
void write_texts(ImageReadinessReport& report, const ImageReadinessRequest& request) {
    const std::string gpu =
        image_blank(request.gpu_name) ? std::string("GPU non confirmé") : *request.gpu_name;
    // Follows the same priority as memory_check, VRAM first and then unified memory, so that the
    // summary and the check speak of the same figure.
    std::string memory;
    if (request.vram_gb)
        memory = image_figure(*request.vram_gb) + " Go de VRAM";
    else if (request.unified_memory)
        memory = request.ram_gb ? image_figure(*request.ram_gb) + " Go de mémoire unifiée"
                                : std::string("mémoire unifiée de capacité inconnue");
    else
        memory = "VRAM inconnue";
    const std::string facts = gpu + ", " + memory;
    const std::string& s = report.status;
    if (s == "ready") {
        report.headline = "Prête pour commencer en IA Image";
        report.summary = facts + ". Parcours conseillé : " + report.installation_path.label +
                         ". La performance reste à mesurer sur un premier rendu.";
    } else if (s == "conditional") {
        report.headline = "Compatible sous conditions";
        report.summary = facts + ". " + report.installation_path.detail +
                         " Aucun résultat d'image n'est encore mesuré.";
    } else if (s == "constrained") {
        report.headline = "Possible, mais la machine est contrainte";
        report.summary = facts + ". Corrigez les alertes avant de compter sur un usage fluide.";
    } else if (s == "cpu_only") {
        report.headline = "Mode CPU seulement";
        report.summary = "Un test manuel reste possible, mais il serait lent et ne justifie pas "
                         "encore une installation automatisée.";
    } else {
        report.headline = "Diagnostic IA Image incomplet";
        report.summary = "Le scan ne confirme pas assez de faits pour choisir un backend ou "
                         "annoncer une compatibilité.";
    }
}

ordered_json path_json(const ImageInstallationPath& path) {
    ordered_json out = ordered_json::object();
    out["key"] = path.key;
    out["label"] = path.label;
    out["support_level"] = path.support_level;
    out["detail"] = path.detail;
    out["documentation_url"] = path.documentation_url;
    return out;
}

} // namespace

// Each field is read by its position and its name, and the positions 0 to 12 must agree with the
// count of 13 given to open. The first field that fails ends the decoding with its error.
// unified_memory is the one field that is not optional outside the object form.
Result<ImageReadinessRequest> ImageReadinessRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "ImageReadinessRequest", 13));
    ImageReadinessRequest r;
    r.os_name = TRY(reader.optional<std::string>(0, "os_name"));
    r.ram_gb = TRY(reader.optional<std::uint32_t>(1, "ram_gb"));
    r.gpu_name = TRY(reader.optional<std::string>(2, "gpu_name"));
    r.gpu_vendor = TRY(reader.optional<std::string>(3, "gpu_vendor"));
    r.gpu_category = TRY(reader.optional<std::string>(4, "gpu_category"));
    r.vram_gb = TRY(reader.optional<std::uint32_t>(5, "vram_gb"));
    // Absent reads as false; null is no answer to a yes-or-no question.
    if (!value.is_object() || find_json_member(value, "unified_memory"))
        r.unified_memory = TRY(reader.required<bool>(6, "unified_memory"));
    r.storage_free_gb = TRY(reader.optional<std::uint32_t>(7, "storage_free_gb"));
    r.driver_version = TRY(reader.optional<std::string>(8, "driver_version"));
    r.cuda_version = TRY(reader.optional<std::string>(9, "cuda_version"));
    r.rocm_version = TRY(reader.optional<std::string>(10, "rocm_version"));
    r.kernel_driver = TRY(reader.optional<std::string>(11, "kernel_driver"));
    r.vram_confidence = TRY(reader.optional<std::string>(12, "vram_confidence"));
    return r;
}

// Returns one of the os words used in the path table, or unknown when the name is absent or holds
// none of the searched words. A distribution is recognised only if its name contains linux or one
// of the three listed names.
std::string_view image_os_family(const std::optional<std::string>& os_name) {
    if (image_contains(os_name, "windows"))
        return "windows";
    if (image_contains(os_name, "linux") || image_contains(os_name, "ubuntu") ||
        image_contains(os_name, "debian") || image_contains(os_name, "fedora"))
        return "linux";
    if (image_contains(os_name, "mac") || image_contains(os_name, "darwin"))
        return "macos";
    return "unknown";
}

// Searches the vendor and the GPU name together, and the order decides mixed cases: a vendor
// containing intel beside a name containing geforce gives nvidia. The product words geforce and
// quadro let a card be recognised when the vendor is absent.
std::string_view image_vendor_family(const std::optional<std::string>& v,
                                     const std::optional<std::string>& n) {
    if (image_contains(v, "nvidia") || image_contains(n, "nvidia") ||
        image_contains(n, "geforce") || image_contains(n, "quadro"))
        return "nvidia";
    if (image_contains(v, "amd") || image_contains(v, "radeon") || image_contains(n, "amd") ||
        image_contains(n, "radeon"))
        return "amd";
    if (image_contains(v, "intel") || image_contains(n, "intel"))
        return "intel";
    if (image_contains(v, "apple") || image_contains(n, "apple"))
        return "apple";
    return "unknown";
}

// Builds the report in dependency order: conditions, path, checks, status, texts, actions. Traced
// for Windows with an NVIDIA card, 7 GB of VRAM, 40 GB free and a known driver: the memory check
// warns, the others are ok, the status is conditional, and only the path action is added, since
// memory has no action of its own.
ImageReadinessReport assess_image_readiness(const ImageReadinessRequest& request) {
    Conditions c;
    c.os = image_os_family(request.os_name);
    c.vendor = image_vendor_family(request.gpu_vendor, request.gpu_name);
    // All three signs must be missing. A VRAM figure alone means that some GPU was seen, and the
    // GPU check then reports an undetermined backend instead of an unconfirmed GPU.
    c.gpu_unconfirmed = c.vendor == "unknown" && image_blank(request.gpu_name) && !request.vram_gb;
    // Unified memory overrides a CPU-only category, so a machine that shares its memory with the
    // GPU is not written off. Both spellings of the category are accepted.
    c.cpu_only = !request.unified_memory && (image_contains(request.gpu_category, "cpu-only") ||
                                             image_contains(request.gpu_category, "cpu_only"));
    c.platform_unknown = c.os == "unknown" || c.vendor == "unknown";

    ImageReadinessReport report;
    report.installation_path = installation_path(c.os, c.vendor, request);
    // The order gpu, memory, storage, driver is relied on by overall_status and by the actions
    // below. Inserting or moving a check means changing their indexes too.
    report.checks = {gpu_check(c, request), memory_check(request), storage_check(request),
                     driver_check(c, request)};
    report.status = overall_status(c, report.checks);
    write_texts(report, request);

    // Added whatever the status, so the list is never empty and always starts with the guide.
    report.next_actions.push_back({"review_installation_path",
                                   "Suivre le parcours " + report.installation_path.label,
                                   "Lire le guide avant tout téléchargement ou changement du "
                                   "système."});
    // Any status but ok adds the action, unknown included, and the check's own detail is reused so
    // that both places say the same.
    if (report.checks[2].status != "ok")
        report.next_actions.push_back(
            {"check_storage", "Vérifier l'espace disque", report.checks[2].detail});
    if (report.checks[3].status != "ok")
        report.next_actions.push_back(
            {"check_acceleration", "Valider le pilote et l'accélération", report.checks[3].detail});
    report.limits = {
        "Ce diagnostic n'installe ni ComfyUI, ni modèle, ni custom node.",
        "Aucune vitesse de génération ni qualité d'image n'a été mesurée.",
        "La mémoire nécessaire varie selon le modèle, la résolution, le batch et les "
        "optimisations.",
        "La compatibilité exacte doit être confirmée par un premier rendu local.",
    };
    return report;
}

// Keys are written in the order they are assigned here, so moving a line changes the output text.
std::string serialize_image_readiness_report(const ImageReadinessReport& report) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = kImageReadinessSchema;
    out["status"] = report.status;
    out["title"] = "IA Image";
    out["headline"] = report.headline;
    out["summary"] = report.summary;
    out["installation_path"] = path_json(report.installation_path);
    // Set to an array before the loop so that a report without checks gives an empty list rather
    // than a missing key; next_actions is treated the same way.
    out["checks"] = ordered_json::array();
    for (const auto& check : report.checks) {
        ordered_json item = ordered_json::object();
        item["key"] = check.key;
        item["label"] = check.label;
        item["status"] = check.status;
        item["detail"] = check.detail;
        out["checks"].push_back(std::move(item));
    }
    out["next_actions"] = ordered_json::array();
    for (const auto& action : report.next_actions) {
        ordered_json item = ordered_json::object();
        item["key"] = action.key;
        item["label"] = action.label;
        item["detail"] = action.detail;
        out["next_actions"].push_back(std::move(item));
    }
    out["limits"] = report.limits;
    // These two flags and the evidence below are constants, not values taken from the report. They
    // must be revised by hand if the feature starts to install or measure anything.
    out["installation_available"] = false;
    out["benchmark_available"] = false;
    ordered_json evidence = ordered_json::object();
    evidence["source"] = "local_hardware_scan";
    // The ruleset name and the check date describe the path table and thresholds in this code, so
    // they should move together with them.
    evidence["support_ruleset"] = "comfyui.official_docs.2026-08-08";
    evidence["support_checked_on"] = "2026-08-08";
    evidence["image_performance_measured"] = false;
    evidence["compatibility_is_estimate"] = true;
    evidence["raw_files_scanned"] = false;
    evidence["model_download_started"] = false;
    out["evidence"] = std::move(evidence);
    return declared_json_text(out);
}

} // namespace kelvanor
