/*
 * Turns three viewport screenshots and the facts of a run into one JSON block of fixed shape, and
 * accepts such a block back only if nothing departs from that shape. Each image file passes
 * check_browser_screenshot, whose results go into build_browser_evidence;
 * validate_tolvenar_browser_evidence then judges the JSON alone and opens no image. Builder and
 * validator share no table of keys or fixed values: both spell them out, so a change to one must
 * be made in the other or freshly built blocks are refused. Viewports and size bounds come from
 * the header's constants.
 */
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"

#include "core/console_text.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/checks/tolvenar_png_pixels.hpp"

#include <algorithm>
#include <set>

namespace kelvanor {
namespace {

using json = nlohmann::json;

// An integer of either JSON integer kind within [low, high]; a float never is.
bool integer_in(const json& value, std::uint64_t low, std::uint64_t high) {
    // The unsigned kind is taken first because is_number_integer() is true for it as well; read as
    // int64_t, a value above 2^63-1 would come out negative.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n >= low && n <= high;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // The sign test must precede the casts: -5 as uint64_t is 18446744073709551611, which
        // would pass any small lower bound.
        return n >= 0 && static_cast<std::uint64_t>(n) >= low &&
               static_cast<std::uint64_t>(n) <= high;
    }
    return false;
}

bool is_text(const json& value, std::string_view text) {
    // The type test guards get_ref, which throws on another kind of value. The comparison is
    // exact, so "System" and "system " both differ from "system".
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

bool is_flag(const json& value, bool flag) {
    // A number does not stand in for a boolean: 1 is refused where true is expected.
    return value.is_boolean() && value.get<bool>() == flag;
}

bool is_hex64(const json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    // Only the form is judged, in either letter case; the hash is not compared with a file here.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool is_browser_origin(const json& value) {
    return is_text(value, "playwright_cache") || is_text(value, "system");
}

} // namespace

// The JSON library finds this by overload when the builder puts the screenshot array into its
// block. The five keys must stay equal to the list the validator checks for each screenshot.
void to_json(json& out, const BrowserScreenshot& shot) {
    out = json{{"label", shot.label},
               {"width", shot.width},
               {"height", shot.height},
               {"bytes", shot.bytes},
               {"sha256", shot.sha256}};
}

Result<BrowserScreenshot> check_browser_screenshot(const std::filesystem::path& path,
                                                   std::string_view label, std::uint32_t width,
                                                   std::uint32_t height) {
    auto info = inspect_path(path);
    // inspect_path reports a missing entry as a success of kind absent, so it is turned into an
    // error here to share the message of a failed look.
    if (info && info->kind == PathKind::absent) {
        info = fail_io(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (!info) {
        return fail("Capture Tolvenar absente: " + info.error().message());
    }
    // Both bounds are inclusive: 128 and 5242880 bytes pass, 127 and 5242881 do not. A link or a
    // folder gets this same message, as its kind is not regular.
    if (info->kind != PathKind::regular || info->size < kScreenshotMinBytes ||
        info->size > kScreenshotMaxBytes) {
        return fail("Capture Tolvenar hors limites.");
    }
    // The read refuses a link and anything beyond the cap, so a file swapped
    // after the look above cannot bring in other bytes.
    const auto bytes =
        TRY_SAYING("Capture Tolvenar illisible: ", read_regular_file(path, kScreenshotMaxBytes));
    // The size is tested again on the bytes actually read, since the file may have shrunk since
    // the look. It also ensures that the header fields read below, up to offset 23, exist.
    if (bytes.size() < kScreenshotMinBytes) {
        return fail("Capture Tolvenar hors limites.");
    }
    if (!bytes.starts_with(kPngSignature)) {
        return fail("Capture Tolvenar non PNG.");
    }
    // The signature fills bytes 0 to 7 and the IHDR chunk's length and type bytes 8 to 15, so the
    // width starts at 16 and the height at 20. A 900x1440 image fails for a 1440x900 viewport.
    if (png_u32_at(bytes, 16) != width || png_u32_at(bytes, 20) != height) {
        return fail("Dimensions de capture Tolvenar incoherentes.");
    }
    // Size and hash are taken from the same buffer that passed the checks, not from a second read
    // of the file.
    return BrowserScreenshot{std::string(label), width, height, bytes.size(), sha256_hex(bytes)};
}

bool check_browser_evidence_keys(const json& value, std::initializer_list<std::string_view> names) {
    // Object keys are unique, so equal counts plus every name present mean no extra key. This
    // holds only while the names in the list are distinct.
    if (!value.is_object() || value.size() != names.size()) {
        return false;
    }
    return std::all_of(names.begin(), names.end(),
                       [&](std::string_view name) { return value.contains(name); });
}

// Nothing is checked here, and success is written as a constant, so call it only for a run that
// was accepted. A duration of 0 or above 60000 still builds a block, which the validator then
// refuses.
json build_browser_evidence(std::string_view browser_origin, std::uint64_t duration_ms,
                            const std::array<BrowserScreenshot, 3>& screenshots,
                            std::string_view submission_digest) {
    return json{{"kind", "chromium_visible_gameplay_gate"},
                {"controller_kind", "trusted_public_contract_controller_v1"},
                {"browser_family", "chromium"},
                {"browser_origin", browser_origin},
                {"started", true},
                {"succeeded", true},
                {"timed_out", false},
                {"duration_ms", duration_ms},
                {"independent_process", true},
                {"workspace_read_only", true},
                {"execution_copy_ephemeral", true},
                {"network_namespace_enforced", true},
                {"hidden_suite_used", false},
                {"public_contract_only", true},
                {"seeds_total", std::uint64_t{3}},
                {"viewports_total", std::uint64_t{3}},
                {"input_modes", json::array({"keyboard", "mouse", "touch"})},
                {"checks_total", std::uint64_t{39}},
                {"checks_passed", std::uint64_t{39}},
                {"screenshots", screenshots},
                {"submission_digest", submission_digest}};
}

Result<void> validate_tolvenar_browser_evidence(const json& evidence,
                                                std::string_view expected_submission_digest) {
    if (!evidence.is_object()) {
        return fail("Preuve navigateur absente.");
    }
    // This must come before any lookup: evidence is const, and operator[] on a const object is
    // undefined for a missing key.
    if (!check_browser_evidence_keys(evidence, {"kind",
                                                "controller_kind",
                                                "browser_family",
                                                "browser_origin",
                                                "started",
                                                "succeeded",
                                                "timed_out",
                                                "duration_ms",
                                                "independent_process",
                                                "workspace_read_only",
                                                "execution_copy_ephemeral",
                                                "network_namespace_enforced",
                                                "hidden_suite_used",
                                                "public_contract_only",
                                                "seeds_total",
                                                "viewports_total",
                                                "input_modes",
                                                "checks_total",
                                                "checks_passed",
                                                "screenshots",
                                                "submission_digest"})) {
        return fail("Champs de preuve navigateur inattendus.");
    }
    const json& modes = evidence["input_modes"];
    if (!modes.is_array()) {
        return fail("Modes d'entree navigateur absents.");
    }
    const json& shots = evidence["screenshots"];
    if (!shots.is_array()) {
        return fail("Captures navigateur absentes.");
    }
    // The && order matters: modes.size() is tested before modes[0] to modes[2] are read. Equal
    // bounds such as 3, 3 ask for that exact integer.
    const bool coherent =
        is_text(evidence["kind"], "chromium_visible_gameplay_gate") &&
        is_text(evidence["controller_kind"], "trusted_public_contract_controller_v1") &&
        is_text(evidence["browser_family"], "chromium") &&
        is_browser_origin(evidence["browser_origin"]) && is_flag(evidence["started"], true) &&
        is_flag(evidence["succeeded"], true) && is_flag(evidence["timed_out"], false) &&
        integer_in(evidence["duration_ms"], 1, 60000) &&
        is_flag(evidence["independent_process"], true) &&
        is_flag(evidence["workspace_read_only"], true) &&
        is_flag(evidence["execution_copy_ephemeral"], true) &&
        is_flag(evidence["network_namespace_enforced"], true) &&
        is_flag(evidence["hidden_suite_used"], false) &&
        is_flag(evidence["public_contract_only"], true) &&
        integer_in(evidence["seeds_total"], 3, 3) &&
        integer_in(evidence["viewports_total"], 3, 3) && modes.size() == 3 &&
        is_text(modes[0], "keyboard") && is_text(modes[1], "mouse") && is_text(modes[2], "touch") &&
        integer_in(evidence["checks_total"], 39, 39) &&
        integer_in(evidence["checks_passed"], 39, 39) &&
        is_text(evidence["submission_digest"], expected_submission_digest) && shots.size() == 3;
    if (!coherent) {
        return fail("Preuve navigateur Tolvenar incoherente.");
    }
    // Indexing shots[i] is in range because coherent required three entries, the size of
    // kGameplayViewports. A change in the number of viewports must also reach that literal 3.
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        const json& shot = shots[i];
        // The key check would refuse a non-object too, but with the message for unexpected fields.
        if (!shot.is_object()) {
            return fail("Preuve navigateur absente.");
        }
        if (!check_browser_evidence_keys(shot, {"label", "width", "height", "bytes", "sha256"})) {
            return fail("Champs de preuve navigateur inattendus.");
        }
        const GameplayViewport& viewport = kGameplayViewports[i];
        // Position decides which viewport is expected, so two valid screenshots in swapped places
        // fail on their labels.
        if (!is_text(shot["label"], viewport.label) ||
            !integer_in(shot["width"], viewport.width, viewport.width) ||
            !integer_in(shot["height"], viewport.height, viewport.height) ||
            !integer_in(shot["bytes"], kScreenshotMinBytes, kScreenshotMaxBytes) ||
            !is_hex64(shot["sha256"])) {
            return fail("Capture navigateur Tolvenar incoherente.");
        }
    }
    return {};
}

} // namespace kelvanor
