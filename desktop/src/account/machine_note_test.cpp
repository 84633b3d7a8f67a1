/*
 * Pins the machine note's exact text, since spacing and section order are part of the result. One
 * small scan serves all tests; they vary the compatibility document from absent, through a full
 * one, to values of the wrong shape.
 */
#include "account/machine_note.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

constexpr std::string_view kOrigin = "https://maker.test";

// OS version, GPU and VRAM are left unset on purpose, so the expected text also covers their
// defaults. The second model has no size.
MachineScan note_scan() {
    MachineScan scan;
    scan.name = "Tour";
    scan.os_name = "Linux";
    scan.cpu_name = "Ryzen 7";
    scan.cpu_cores = 8;
    scan.ram_gb = 16;
    scan.installed_models.push_back({"qwen3", "8b", 4.68, "ollama", std::nullopt});
    scan.installed_models.push_back({"phi3", std::nullopt, std::nullopt, "ollama", std::nullopt});
    return scan;
}

// The space after "Linux" comes from the missing version: the separator is written either way.
constexpr std::string_view kMachineBlock = "# Machine IA locale\n\n- Nom: Tour\n- OS: Linux \n"
                                           "- CPU: Ryzen 7 (8 coeurs)\n- RAM: 16 Go\n"
                                           "- GPU: non detecte\n- VRAM: non confirmee\n\n";
constexpr std::string_view kInstalledAndNotes =
    "## Modeles installes\n\n- qwen3 - 4.7 Go\n- phi3\n\n## Notes\n\n"
    "- Objectif: garder cette machine a jour avec les nouveaux modeles locaux valides par "
    "Kelvanor.\n"
    "- Usage conseille: Obsidian, Sarvolen, Ollama, tests Hermes/Qwen/Mistral selon VRAM "
    "disponible.";

TEST(MachineNote, WithoutDocumentGoesFromMachineToInstalledModels) {
    EXPECT_EQ(generate_sarvolen(note_scan(), std::nullopt, kOrigin),
              std::string(kMachineBlock) + std::string(kInstalledAndNotes));
    // A JSON null must read like no document, with no compatibility heading.
    EXPECT_EQ(generate_sarvolen(note_scan(), json(nullptr), kOrigin),
              std::string(kMachineBlock) + std::string(kInstalledAndNotes));
}

TEST(MachineNote, DocumentSectionsInTheirOrder) {
    const json document = json::parse(R"({"compatibility": {
        "score": {"score": 81, "label": "Tres bien"},
        "models": [{"name": "Qwen3"}, {"model": "Phi"}, {}],
        "new": [{"name": "Mistral Small"}],
        "blocked_next": [{"name": "Llama 70B", "vram_q4": 40}, {"name": "X", "vram_q4": 4.5}],
        "upgrades": ["RAM 64 Go"]}})");
    const std::string note = generate_sarvolen(note_scan(), document, kOrigin);
    // The empty model entry becomes "modele", and the entry with 4.5 as vram_q4 keeps its name but
    // gets no VRAM text, while 40 is printed.
    const std::string expected_section =
        "## Compatibilite Kelvanor\n\n- Score: 81/100\n- Verdict: Tres bien\n\n"
        "### Modeles conseilles\n- Qwen3\n- Phi\n- modele\n\n"
        "### Nouveaux modeles du catalogue\n- Mistral Small  - \n\n"
        "### Prochains paliers bloques\n- Llama 70B - 40 Go VRAM Q4\n- X\n\n"
        "### Upgrades recommandes\n- RAM 64 Go\n\n## Dossier de configuration Kelvanor\n\n"
        "# Dossier de configuration Kelvanor\n\n- Machine: Tour\n";
    EXPECT_TRUE(note.starts_with(std::string(kMachineBlock) + expected_section)) << note;
    // The dossier's last sentence must be followed by exactly one blank line before the next
    // section.
    EXPECT_NE(note.find("confortable.\n\n## Modeles installes\n"), std::string::npos);
    EXPECT_TRUE(note.ends_with(kInstalledAndNotes));
}

TEST(MachineNote, OddDocumentsStillOpenTheSection) {
    for (const json& document : {json("texte"), json::array(), json{{"compatibility", 3}},
                                 json{{"compatibility", {{"score", 72.5}}}}}) {
        const std::string note = generate_sarvolen(note_scan(), document, kOrigin);
        // Two blank lines stand between the headings: one follows the first heading, the other
        // opens the dossier part.
        EXPECT_NE(note.find("## Compatibilite Kelvanor\n\n\n## Dossier de configuration Kelvanor"),
                  std::string::npos)
            << document.dump();
        // The last document has a score of 72.5, which must be dropped rather than rounded.
        EXPECT_EQ(note.find("- Score:"), std::string::npos);
    }
}

} // namespace
} // namespace kelvanor
