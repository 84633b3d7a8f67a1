/*
 * Builds the runtime probe's document and checks it by rules that tie nearly every field to one
 * fact, whether the canary passed. The builder derives blocker and guidance, seals the document
 * and then puts it through the same validator that a received document would face. The validator
 * tests the rules before the digest, so the error text tells a contradictory document from an
 * altered one. The command and blocker constants serve both sides, so a change to them also
 * changes which documents are accepted.
 */
#include "tolvenar/tolvenar_runtime_result.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {

namespace {

// The validator compares a copy_command text with these two commands exactly; a document sealed
// with an older wording would be refused after an edit here.
constexpr std::string_view kPythonCommand = "python3 -m playwright install --with-deps chromium";
constexpr std::string_view kNpxCommand = "npx --yes playwright install --with-deps chromium";
// Order matters: runtime_probe_blocker returns entries by index, 0 to 3. The validator uses the
// same array as the list of known codes.
constexpr std::array<std::string_view, 4> kBlockers = {
    "chromium_runtime_missing", "bubblewrap_missing", "chromium_probe_timed_out",
    "chromium_launch_canary_failed"};

// Accepts 1 to 40 ASCII letters, digits, dots, underscores or hyphens: ubuntu-lts passes, a+b does
// not, nor does a run of 41 letters. The explicit ranges keep the test independent of the locale.
bool distro_id_allowed(std::string_view id) {
    return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

// Changes A to Z only. Bytes of accented UTF-8 letters stay as they are, so a phrase searched for
// in the result should be plain ASCII.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Holds views and owns nothing; guidance_for fills it from literals and constants that live as
// long as the program.
struct Guidance {
    std::string_view mode;
    std::string_view title;
    std::string_view detail;
    std::string_view command; // empty: null
};

// Picks the first case that fits: passed, then Python Playwright, then npx, then manual. With both
// tools present the Python command wins. The blocker is not an input, so a failure caused by
// bubblewrap gets the same advice as a missing browser.
Guidance guidance_for(bool passed, const InstallerTooling& tooling) {
    constexpr std::string_view required = "Chromium requis dans Linux/WSL";
    if (passed) {
        return {"none", "Aucune installation requise",
                "Chromium fonctionne déjà dans le runtime isolé.", ""};
    }
    if (tooling.python_playwright_available) {
        return {"copy_command", required,
                "Playwright Python est disponible dans ce runtime. La commande installe Chromium "
                "et ses dépendances après votre confirmation.",
                kPythonCommand};
    }
    if (tooling.npx_available) {
        return {"copy_command", required,
                "npx est disponible dans ce runtime. La commande officielle Playwright installe "
                "Chromium et ses dépendances après votre confirmation.",
                kNpxCommand};
    }
    return {"manual", required,
            "Installez d'abord Node.js 22+ ou Playwright Python dans Linux/WSL, puis installez "
            "Chromium avec Playwright.",
            ""};
}

// Used for both sealing and checking, so the two report integrity failures in the same words.
const IntegrityTexts& integrity_texts() {
    static const IntegrityTexts texts{
        "Résultat du préflight Chromium trompeur.",
        "Empreinte du préflight Chromium absente.",
        "Empreinte du préflight Chromium incohérente.",
        "",
    };
    return texts;
}

} // namespace

InstallerTooling read_installer_tooling(std::string_view output) {
    const MarkerMap markers = parse_tolvenar_marker_lines(output, MarkerKeys::trimmed);
    const auto value = [&](std::string_view key) { return marker_value(markers, key); };
    InstallerTooling tooling;
    // Only the exact text true counts; TRUE or a missing marker leaves the fact false.
    tooling.npx_available = value("npx_available") == "true";
    tooling.python_playwright_available = value("python_playwright_available") == "true";
    // Checked again although the script filters the characters, because the script sets no length
    // limit. A refused id keeps the default unknown and does not affect the two flags.
    if (distro_id_allowed(value("distro_id"))) {
        tooling.distro_id = std::string(value("distro_id"));
    }
    return tooling;
}

// Classifies by phrases in the text, so rewording a canary message can change its code without any
// compile error. The missing-tool phrases are tried before the timeout words: a text with both
// "Bubblewrap manque" and "timeout" gives bubblewrap_missing. The stem "interrompu" also catches
// "interrompue". Text that matches nothing becomes chromium_launch_canary_failed.
std::string_view runtime_probe_blocker(std::string_view failure_text) {
    const std::string text = ascii_lower(failure_text);
    if (text.find("chromium headless manque") != std::string::npos) {
        return kBlockers[0];
    }
    if (text.find("bubblewrap manque") != std::string::npos) {
        return kBlockers[1];
    }
    if (text.find("timeout") != std::string::npos || text.find("interrompu") != std::string::npos) {
        return kBlockers[2];
    }
    return kBlockers[3];
}

Result<json> build_runtime_probe_result(const IsolationReference& isolation,
                                        const InstallerTooling& tooling, const Result<json>& canary,
                                        std::uint64_t probed_at_ms) {
    const bool passed = canary.has_value();
    json origin = nullptr;
    std::uint64_t duration_ms = 0;
    json blockers = json::array();
    if (passed) {
        const json& success = *canary;
        // A success without a usable origin or duration is not rejected here. It leaves origin
        // null or duration_ms 0, which the validator refuses for a ready document, so the call
        // fails at the end.
        if (success.is_object() && success.contains("browser_origin") &&
            success["browser_origin"].is_string()) {
            origin = success["browser_origin"];
        }
        if (success.is_object() && success.contains("duration_ms")) {
            duration_ms = json_whole_count(&success["duration_ms"]).value_or(0);
        }
    } else {
        // The only use of the failure text; just the fixed code derived from it enters the
        // document.
        blockers.push_back(std::string(runtime_probe_blocker(canary.error())));
    }
    const Guidance guidance = guidance_for(passed, tooling);
    // An initializer list made only of pairs that start with a string becomes a JSON object, which
    // is why the nested braces need care when a member is added. The constant flags repeat values
    // that the validator demands, so the two must change together. The bubblewrap entries are
    // constants as well and do not follow the canary's outcome.
    json document = {
        {"schema", kRuntimeProbeResultSchema},
        {"contract_version", "2026-07-24"},
        {"probed_at_ms", probed_at_ms},
        {"host_environment", isolation.host_environment},
        {"target_environment", isolation.target_environment},
        {"selected_backend", isolation.backend},
        {"isolation_ref",
         {{"schema", isolation.schema},
          {"integrity_digest", isolation.integrity_digest},
          {"backend_ready", true}}},
        {"requirements",
         {{"bubblewrap", {{"ready", true}, {"verified_by_isolation_canary", true}}},
          {"chromium",
           {{"family", "chromium"},
            {"launch_canary_passed", passed},
            {"origin", origin},
            {"duration_ms", duration_ms}}},
          {"installer_tooling",
           {{"npx_available", tooling.npx_available},
            {"python_playwright_available", tooling.python_playwright_available},
            {"distro_id", tooling.distro_id}}}}},
        {"readiness",
         {{"runtime_ready", passed},
          {"browser_runtime_ready", passed},
          {"worker_browser_execution_ready", passed},
          {"scientific_eligible", false},
          {"blockers", blockers}}},
        {"guidance",
         {{"mode", guidance.mode},
          {"title", guidance.title},
          {"detail", guidance.detail},
          {"command", guidance.command.empty() ? json(nullptr) : json(guidance.command)},
          {"requires_user_confirmation", true},
          {"network_required_if_run", !passed},
          {"administrator_may_be_required", !passed}}},
        {"security",
         {{"probe_attempted", true},
          {"browser_launch_attempted", true},
          {"browser_launch_canary_succeeded", passed},
          {"installation_started", false},
          {"network_request_attempted", false},
          {"worker_started", false},
          {"credentials_read", false},
          {"paths_returned", false},
          {"raw_browser_output_returned", false}}},
    };
    // Sealing comes after the last field is set, since a later change would no longer match the
    // digest.
    json sealed = TRY(seal_document(std::move(document), {}, integrity_texts()));
    // Stops a self-contradictory document from leaving the builder: a canary success with duration
    // 0 ends as an error here.
    TRY(validate_runtime_probe_result(sealed));
    return sealed;
}

// Works on arbitrary JSON: a lookup that finds nothing gives a null pointer, which is tested
// before it is followed. A value that is not an object fails at the blockers check.
Result<void> validate_runtime_probe_result(const json& d) {
    const json* blockers = find_json_pointer(d, "/readiness/blockers");
    if (blockers == nullptr || !blockers->is_array()) {
        return fail("Blocages du préflight Chromium absents.");
    }
    // The pivot of the rules below. A document that claims readiness in one place and denies it in
    // another fails, whichever of the two is true.
    const bool ready = json_is_true(d, "/readiness/runtime_ready");
    const json* digest = find_json_pointer(d, "/isolation_ref/integrity_digest");
    const json* origin = find_json_pointer(d, "/requirements/chromium/origin");
    const json* duration = find_json_pointer(d, "/requirements/chromium/duration_ms");
    // Ready needs an empty list, not ready exactly one known code. The size is tested before
    // element 0 is read, and the type before get_ref, which throws on a non-string.
    const auto blockers_fit = [&] {
        if (ready) {
            return blockers->empty();
        }
        return blockers->size() == 1 && (*blockers)[0].is_string() &&
               std::find(kBlockers.begin(), kBlockers.end(),
                         (*blockers)[0].get_ref<const std::string&>()) != kBlockers.end();
    };
    const auto mode_fits = [&] {
        const json* mode = find_json_pointer(d, "/guidance/mode");
        if (mode == nullptr || !mode->is_string()) {
            return false;
        }
        const std::string& m = mode->get_ref<const std::string&>();
        // The mode is none exactly when ready. A ready document with manual fails, and so does a
        // failed one with none.
        if ((m == "none") != ready || (m != "none" && m != "copy_command" && m != "manual")) {
            return false;
        }
        if (m == "copy_command") {
            return json_text_is(d, "/guidance/command", kPythonCommand) ||
                   json_text_is(d, "/guidance/command", kNpxCommand);
        }
        // For none and manual the command must be null or absent, so no command text can ride
        // along with a mode that offers none.
        return json_at_or_null(d, "/guidance/command").is_null();
    };
    // Evaluation stops at the first false term, so digest is known to be non-null before is_string
    // is called. Ready needs a known origin and a duration of at least 1; not ready needs a
    // non-string or absent origin and no such duration. With 412 ms and system only the ready
    // branch fits, with null and 0 only the other.
    const bool ok =
        json_text_is(d, "/schema", kRuntimeProbeResultSchema) &&
        (json_text_is(d, "/selected_backend", "wsl-bwrap") ||
         json_text_is(d, "/selected_backend", "linux-bwrap-native")) &&
        json_is_true(d, "/isolation_ref/backend_ready") && digest != nullptr &&
        digest->is_string() && is_sha256_hex(digest->get<std::string>()).has_value() &&
        json_is_true(d, "/requirements/bubblewrap/ready") &&
        json_bool_is(find_json_pointer(d, "/requirements/chromium/launch_canary_passed"), ready) &&
        (ready ? (json_text_is(d, "/requirements/chromium/origin", "system") ||
                  json_text_is(d, "/requirements/chromium/origin", "playwright_cache")) &&
                     json_count_within(duration, 1, UINT64_MAX)
               : (origin == nullptr || !origin->is_string()) &&
                     !json_count_within(duration, 1, UINT64_MAX)) &&
        json_bool_is(find_json_pointer(d, "/readiness/browser_runtime_ready"), ready) &&
        json_bool_is(find_json_pointer(d, "/readiness/worker_browser_execution_ready"), ready) &&
        json_is_false(d, "/readiness/scientific_eligible") && blockers_fit() && mode_fits() &&
        json_is_true(d, "/guidance/requires_user_confirmation") &&
        json_bool_is(find_json_pointer(d, "/guidance/network_required_if_run"), !ready) &&
        json_bool_is(find_json_pointer(d, "/guidance/administrator_may_be_required"), !ready) &&
        json_is_true(d, "/security/probe_attempted") &&
        json_is_true(d, "/security/browser_launch_attempted") &&
        json_bool_is(find_json_pointer(d, "/security/browser_launch_canary_succeeded"), ready) &&
        json_is_false(d, "/security/installation_started") &&
        json_is_false(d, "/security/network_request_attempted") &&
        json_is_false(d, "/security/worker_started") &&
        json_is_false(d, "/security/credentials_read") &&
        json_is_false(d, "/security/paths_returned") &&
        json_is_false(d, "/security/raw_browser_output_returned");
    if (!ok) {
        return fail("Résultat du préflight Chromium trompeur.");
    }
    // Catches changes that no rule looks at, such as another guidance title or distro_id.
    return check_document_integrity(d, {}, integrity_texts());
}

// Reads each member by name or position, so the indexes must follow the declared order. The
// insertion order of ordered_json then fixes the output order. Members outside the twelve are not
// copied, and the first missing one ends the read with its error.
Result<ordered_json> read_runtime_probe_record(const json& document) {
    const auto reader = TRY(RecordReader::open(document, "ProbeTolvenarRuntimeResult", 12));
    ordered_json record;
    record["schema"] = TRY(reader.required<std::string>(0, "schema"));
    record["contract_version"] = TRY(reader.required<std::string>(1, "contract_version"));
    record["probed_at_ms"] = TRY(reader.required<std::uint64_t>(2, "probed_at_ms"));
    record["host_environment"] = TRY(reader.required<std::string>(3, "host_environment"));
    record["target_environment"] = TRY(reader.required<std::string>(4, "target_environment"));
    record["selected_backend"] = TRY(reader.required<std::string>(5, "selected_backend"));
    const char* values[] = {"isolation_ref", "requirements", "readiness",
                            "guidance",      "security",     "integrity"};
    // Continues the positions after the six scalars: isolation_ref is 6 + 0 and integrity 6 + 5 =
    // 11, the last of twelve. These members are copied whole, without looking inside.
    for (std::size_t i = 0; i < 6; ++i) {
        record[values[i]] = TRY(reader.required<json>(6 + i, values[i]));
    }
    return record;
}

} // namespace kelvanor
