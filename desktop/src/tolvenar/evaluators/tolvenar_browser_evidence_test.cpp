/*
 * Exercises the screenshot check and the evidence validator through two tables whose cases name
 * the expected French error, or an empty text for acceptance. The first table puts one entry on
 * disk per case and judges it as the 1440x900 desktop screenshot. The second applies one change to
 * a good block and validates the result. Errors are compared in full, except for the absent file,
 * so rewording a message in the code means changing it here too.
 */
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"

#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A PNG head (signature and IHDR) for the given size, padded to `total` bytes.
std::string png_bytes(std::uint32_t width, std::uint32_t height, std::size_t total) {
    // The explicit length 16 is needed because the literal holds NUL bytes, at the first of which
    // a plain C string would end. It counts 8 signature bytes, 4 of chunk length and 4 of chunk
    // type.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            // Most significant byte first, as PNG stores integers: 1440 is 0x5a0 and becomes 00 00
            // 05 a0.
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    }
    // The head is 24 bytes long; the first resize pads it with zeros up to a larger total, the
    // second cuts it when total is smaller.
    bytes.resize(std::max(total, bytes.size()), '\0');
    bytes.resize(total);
    return bytes;
}

// One entry to judge: make creates whatever should stand at the given path, or nothing at all.
struct ShotCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string_view expected_error; // empty: accepted
    // When set, only the start of the error is compared, because the rest is the system's own
    // wording.
    bool prefix = false;
};

TEST(TolvenarBrowserEvidence, ScreenshotCheckReadsOnlyAPlainPngOfTheViewportSize) {
    // The inner lambda holds its own copy of the bytes, so the case can still write them after
    // this call has returned.
    const auto file = [](std::string bytes) {
        return [bytes](const fs::path& p) { test::write_text_file(p, bytes); };
    };
    const ShotCase cases[] = {
        {"128 bytes", file(png_bytes(1440, 900, 128)), ""},
        {"5,242,880 bytes", file(png_bytes(1440, 900, 5242880)), ""},
        {"127 bytes", file(png_bytes(1440, 900, 127)), "Capture Tolvenar hors limites."},
        {"5,242,881 bytes", file(png_bytes(1440, 900, 5242881)), "Capture Tolvenar hors limites."},
        {"a link to a good PNG",
         [](const fs::path& p) {
             // The target is itself an acceptable screenshot, so only the link can be the reason
             // for the refusal.
             test::write_text_file(p.parent_path() / "good.png", png_bytes(1440, 900, 4096));
             fs::create_symlink(p.parent_path() / "good.png", p);
         },
         "Capture Tolvenar hors limites."},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "Capture Tolvenar hors limites."},
        {"IHDR 900x1440", file(png_bytes(900, 1440, 4096)),
         "Dimensions de capture Tolvenar incoherentes."},
        {"not a PNG", file(std::string(4096, 'x')), "Capture Tolvenar non PNG."},
        {"absent", [](const fs::path&) {}, "Capture Tolvenar absente: ", true},
    };
    for (const ShotCase& c : cases) {
        // A new folder for each case keeps the previous case's desktop.png out of the way; the
        // "absent" case depends on it.
        test::TempAppDir temp;
        const fs::path path = temp.root() / "desktop.png";
        c.make(path);
        const auto shot = check_browser_screenshot(path, "desktop", 1440, 900);
        if (c.expected_error.empty()) {
            // ASSERT rather than EXPECT, since the lines below read through shot, which holds no
            // value after a failure.
            ASSERT_TRUE(shot) << c.name << ": " << shot.error();
            EXPECT_EQ(shot->bytes, fs::file_size(path)) << c.name;
            EXPECT_EQ(shot->sha256, sha256_hex(test::read_text_file(path))) << c.name;
            const json expected = {{"label", "desktop"},
                                   {"width", 1440},
                                   {"height", 900},
                                   {"bytes", shot->bytes},
                                   {"sha256", shot->sha256}};
            // Compared as text because the library's == treats 1440 and 1440.0 as equal, while
            // their dumps differ.
            EXPECT_EQ(json(*shot).dump(), expected.dump());
        } else if (c.prefix) {
            ASSERT_FALSE(shot) << c.name;
            EXPECT_TRUE(shot.error().starts_with(c.expected_error))
                << c.name << ": " << shot.error();
        } else {
            EXPECT_EQ(shot, fail(std::string(c.expected_error))) << c.name;
        }
    }
}

// Lower case on purpose: the case with 64 times 'A' is the same number in hex, yet must be
// refused.
const std::string kDigest(64, 'a');

// The screenshots are made up, with no files behind them, which is enough because the validator
// looks only at the JSON. The upper-case 'B' hashes also show that this form is accepted.
json good_evidence() {
    std::array<BrowserScreenshot, 3> shots;
    for (std::size_t i = 0; i < 3; ++i) {
        shots[i] = {std::string(kGameplayViewports[i].label), kGameplayViewports[i].width,
                    kGameplayViewports[i].height, 4096, std::string(64, 'B')};
    }
    return build_browser_evidence("system", 4312, shots, kDigest);
}

// Here change edits the good block in place, and the error expected is that of the first check to
// fail.
struct EvidenceCase {
    const char* name;
    std::function<void(json&)> change;
    std::string_view expected_error; // empty: accepted
};

// Values as the strict reader gives them back, so kinds are those of stored text.
json reread(const std::string& text) {
    // The result is dereferenced without a test, so the text must be valid JSON; a string value
    // needs its own quotes, as in "\"System\"".
    return *parse_json_strict(text);
}

TEST(TolvenarBrowserEvidence, ValidatorRefusesEveryMutation) {
    // Replaces the value at a JSON pointer with parsed text, so "3.0" stays a float and "-5" a
    // signed integer. A mistyped member name would add that member instead, and the case would
    // meet the unexpected-fields error.
    const auto set = [](std::string pointer, std::string value_text) {
        return
            [pointer, value_text](json& e) { e[json::json_pointer(pointer)] = reread(value_text); };
    };
    // The first text answers a wrong top-level value, the second a wrong value inside one
    // screenshot.
    constexpr std::string_view incoherent = "Preuve navigateur Tolvenar incoherente.";
    constexpr std::string_view bad_shot = "Capture navigateur Tolvenar incoherente.";
    const EvidenceCase cases[] = {
        {"as built", [](json&) {}, ""},
        {"duration 1", set("/duration_ms", "1"), ""},
        {"duration 60000", set("/duration_ms", "60000"), ""},
        {"origin playwright_cache", set("/browser_origin", "\"playwright_cache\""), ""},
        {"sha256 in upper case is a form, not a match",
         set("/screenshots/0/sha256", "\"" + std::string(64, 'F') + "\""), ""},
        {"an extra member", [](json& e) { e["note"] = 1; },
         "Champs de preuve navigateur inattendus."},
        {"a member missing", [](json& e) { e.erase("started"); },
         "Champs de preuve navigateur inattendus."},
        {"input modes not an array", set("/input_modes", "\"keyboard\""),
         "Modes d'entree navigateur absents."},
        {"screenshots not an array", set("/screenshots", "{}"), "Captures navigateur absentes."},
        {"seeds 3.0", set("/seeds_total", "3.0"), incoherent},
        {"duration 4312.0", set("/duration_ms", "4312.0"), incoherent},
        {"duration 0", set("/duration_ms", "0"), incoherent},
        {"duration 60001", set("/duration_ms", "60001"), incoherent},
        {"duration -5", set("/duration_ms", "-5"), incoherent},
        {"started as 1", set("/started", "1"), incoherent},
        {"origin System", set("/browser_origin", "\"System\""), incoherent},
        {"origin with more text", set("/browser_origin", "\"system \""), incoherent},
        {"input modes reordered", set("/input_modes", R"(["mouse","keyboard","touch"])"),
         incoherent},
        {"checks passed 38", set("/checks_passed", "38"), incoherent},
        {"digest in upper case", set("/submission_digest", "\"" + std::string(64, 'A') + "\""),
         incoherent},
        {"two screenshots", [](json& e) { e["screenshots"].erase(2); }, incoherent},
        {"screenshots reordered",
         [](json& e) { std::swap(e["screenshots"][0], e["screenshots"][1]); }, bad_shot},
        {"a screenshot member extra", [](json& e) { e["screenshots"][1]["x"] = 0; },
         "Champs de preuve navigateur inattendus."},
        {"a screenshot not an object", set("/screenshots/2", "[]"), "Preuve navigateur absente."},
        {"width 1440.0", set("/screenshots/0/width", "1440.0"), bad_shot},
        {"bytes 127", set("/screenshots/0/bytes", "127"), bad_shot},
        {"sha256 of 63 digits", set("/screenshots/0/sha256", "\"" + std::string(63, 'a') + "\""),
         bad_shot},
        {"sha256 with a non-hex digit",
         set("/screenshots/0/sha256", "\"" + std::string(63, 'a') + "g\""), bad_shot},
    };
    for (const EvidenceCase& c : cases) {
        // Rebuilt for every case, so that one mutation never reaches the next.
        json evidence = reread(good_evidence().dump());
        c.change(evidence);
        const auto checked = validate_tolvenar_browser_evidence(evidence, kDigest);
        if (c.expected_error.empty()) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            EXPECT_EQ(checked, fail(std::string(c.expected_error))) << c.name;
        }
    }
    // An array fails the very first check, before any key is looked up.
    EXPECT_EQ(validate_tolvenar_browser_evidence(json::array(), kDigest),
              fail("Preuve navigateur absente."));
    // A block built in code, with signed integers, passes as the stored text does.
    EXPECT_TRUE(validate_tolvenar_browser_evidence(good_evidence(), kDigest));
}

} // namespace
} // namespace kelvanor
