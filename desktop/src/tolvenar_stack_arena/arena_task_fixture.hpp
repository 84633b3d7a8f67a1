/*
 * Gives tests a full set of short task texts with digests that match from construction on. A test
 * that edits a text and goes straight to sources() gets stale digests and so a refusal, while
 * calling seal() again makes the edited set consistent. The views returned by sources() point into
 * the fixture.
 */
#pragma once
// Small stand-ins for the embedded task texts, for tests that alter one:
// each reference file holds its repair targets once, every digest is the
// digest of the texts as they stand.
#include "core/sha256.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"
#include "tolvenar_stack_arena/maintenance_task_document.hpp"

#include <string>

namespace kelvanor::test {

struct ArenaTaskFixture {
    std::array<std::string, 3> greenfield = {"<main id=\"app\" data-status=\"starter\"></main>\n",
                                             "#app { margin: 0 auto; }\n", "\"use strict\";\n"};
    // Between them these texts hold each target of the five repair replacements once: the status
    // in the first, the min-width with its four leading spaces in the second, the other three in
    // the last.
    std::array<std::string, 3> reference = {
        "<main data-status=\"reference\"></main>\n",
        "@media (max-width: 720px) {\n  .board {\n    min-width: 280px;\n  }\n}\n",
        "const transform = seedU32 & 7;\n"
        "const connectedPairs = COLORS.filter((color) => game.paths.get(color).length > "
        "0).length;\n"
        "function reset() {\n  return newGame(game.seed);\n}\n"};
    std::string benchmark =
        R"({"schema":"kelvanor.tolvenar_benchmark.v1","id":"vodavo-dizu-v1","version":"1.0.0-exploratory"})";
    std::string contract =
        R"({"schema":"kelvanor.tolvenar_visible_gameplay_contract.v1","contract_version":"1.0.0"})";
    std::array<std::string, 3> greenfield_sha256;
    std::array<std::string, 3> repair_sha256;
    std::string greenfield_bundle;
    std::string repair_bundle;

    // Recomputes every digest from the texts as they stand now.
    void seal() {
        std::vector<StarterFile> files;
        // Same order as the text arrays, since one index picks the name, the content and the
        // digest.
        const std::array<std::string, 3> names = {"index.html", "styles.css", "game.js"};
        for (std::size_t i = 0; i < 3; ++i) {
            greenfield_sha256[i] = sha256_hex(greenfield[i]);
            files.push_back({names[i], greenfield[i], greenfield_sha256[i]});
        }
        greenfield_bundle = sha256_hex(starter_bundle_text(files));
        // The result is dereferenced without a test, so `reference` must still hold each target
        // exactly once whenever seal() runs.
        const auto derived = *derive_repair_starter({reference[0], reference[1], reference[2]});
        // Without this the repair bundle would be hashed over six entries, the three greenfield
        // files included.
        files.clear();
        for (std::size_t i = 0; i < 3; ++i) {
            repair_sha256[i] = sha256_hex(derived[i]);
            files.push_back({names[i], derived[i], repair_sha256[i]});
        }
        repair_bundle = sha256_hex(starter_bundle_text(files));
    }

    // Holds views, not copies: the fixture must outlive the result, and a text edited afterwards
    // calls for a new sources(). The values follow the field order of ArenaTaskSources, which
    // nothing but position enforces between fields of the same type.
    ArenaTaskSources sources() const {
        return {{greenfield[0], greenfield[1], greenfield[2]},
                {greenfield_sha256[0], greenfield_sha256[1], greenfield_sha256[2]},
                greenfield_bundle,
                {reference[0], reference[1], reference[2]},
                {repair_sha256[0], repair_sha256[1], repair_sha256[2]},
                repair_bundle,
                benchmark,
                contract,
                kMaintenanceTaskDocument};
    }

    ArenaTaskFixture() { seal(); }
};

} // namespace kelvanor::test
