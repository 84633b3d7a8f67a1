/*
 * Pins the French report texts down to spacing and line order, so a change of wording in a builder
 * shows up here. The ReportValues and ModelFamily tests check the small readers and formatters on
 * their own; the MachineReportSections tests then pass verdicts through read_compatibility_verdict
 * into the document builders. One small machine and one small verdict serve the exact comparisons,
 * a null or oddly shaped verdict serves the defaults, and a verdict with 25 entries per list
 * serves the limits. Each test builds its own values, so none depends on another having run.
 */
#include "account/machine_report_sections.hpp"
#include "account/model_family.hpp"
#include "account/report_values.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

constexpr std::string_view kOrigin = "https://maker.test";

// The exact texts below spell out these values, so changing a field here means changing the
// expected documents too. Fields left unset keep their MachineScan defaults.
MachineScan small_scan() {
    MachineScan scan;
    scan.name = "PC Salon";
    scan.gpu_name = "RTX 4070";
    scan.vram_gb = 12;
    scan.ram_gb = 32;
    // Nested pair lists become JSON objects: {"ollama": {"installed": true, "version": "0.5.1"}}.
    scan.runtimes = json{{"ollama", {{"installed", true}, {"version", "0.5.1"}}}};
    scan.installed_models.push_back({"qwen3", "0.6b", 0.52, "ollama", std::nullopt});
    return scan;
}

// Mixes the shapes the reader accepts. The second model is named by "model" instead of "name",
// with blank params and an empty tag; upgrades hold a plain string next to an object; one guide
// has a title and a site path, the other only an absolute address. Tidying an entry would drop the
// case it stands for.
json small_verdict() {
    return json::parse(R"({
      "score": 72,
      "catalog_version": "2026.12",
      "compatible": [
        {"name": "Qwen3", "params": "8B", "ollama": "qwen3:8b", "reason": "tient en VRAM"},
        {"model": "DeepSeek-R1", "params": "   ", "ollama": "", "status": "a tester"}
      ],
      "upgrades": ["Plus de RAM",
                   {"title": "GPU 16 Go", "name": "RTX 4060 Ti 16 Go", "reason": "VRAM",
                    "guide_url": "/guides/gpu", "effects": {"vram_gb": 12, "gain": "x2", "ok": true}}],
      "blocked_next": [{"name": "Llama 70B"}],
      "new": [{"name": "Mistral Small", "params": "24B"}],
      "buying_guides": [{"title": "GPU", "url": "/materiel/gpu"}, {"url": "https://ailleurs.test/x"}]
    })");
}

TEST(ReportValues, SmallReadersTakeTheirDefaults) {
    // One raw model entry with the label and the reason expected from it.
    struct Case {
        json entry;
        std::string label;
        std::string reason;
    };
    // A missing or non-string name gives way to the next key, so {"name": 3, "model_name": "Phi"}
    // reads as "Phi". A name that is present but blank still counts as given: {"name": " ",
    // "params": "7B"} yields "7B", not "modele 7B". In the same way an empty "label" yields an
    // empty reason instead of the default sentence. An entry that is no object takes both
    // defaults.
    const Case cases[] = {
        {json{{"model", "Mistral"}, {"params", "   "}}, "Mistral",
         "a tester avec un benchmark local"},
        {json{{"params", "7B"}}, "modele 7B", "a tester avec un benchmark local"},
        {json{{"name", " "}, {"params", "7B"}, {"label", ""}}, "7B", ""},
        {json{{"name", 3}, {"model_name", "Phi"}, {"tier", "T2"}}, "Phi", "T2"},
        {json("texte"), "modele", "a tester avec un benchmark local"},
    };
    // The dumped entry after each check tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(model_label(read_verdict_model(c.entry)), c.label) << c.entry.dump();
        EXPECT_EQ(model_reason(read_verdict_model(c.entry)), c.reason) << c.entry.dump();
    }
    // Strings lose their JSON quotes, whole doubles lose the ".0", and 1e21 is written out in
    // digits instead of an exponent. Null, booleans and arrays keep their compact JSON form.
    const std::pair<json, std::string> texts[] = {
        {json(12.0), "12"},
        {json(4.5), "4.5"},
        {json(-3), "-3"},
        {json(1e21), "1000000000000000000000"},
        {json(0.0001), "0.0001"},
        {json("x2"), "x2"},
        {json(true), "true"},
        {json(nullptr), "null"},
        {json::array({1, "a"}), R"([1,"a"])"},
    };
    for (const auto& [value, text] : texts)
        EXPECT_EQ(json_value_text(value), text) << value.dump();
    // The decimal is kept even for a whole number, unlike json_value_text: 4 gives "4.0" here,
    // while 12.0 gives "12" there.
    EXPECT_EQ(one_decimal_text(4.68), "4.7");
    EXPECT_EQ(one_decimal_text(4), "4.0");
}

// Walks one scan through three states: no runtimes at all, WSL only, then both.
TEST(ReportValues, CommandPrefixFollowsTheInstalledRuntime) {
    MachineScan scan;
    EXPECT_EQ(ollama_command_prefix(scan), "ollama");
    // An "ollama" entry with installed false counts as absent, so the WSL runtime decides and the
    // command goes through wsl.exe.
    scan.runtimes = json{{"ollama", {{"installed", false}}}, {"ollama_wsl", {{"installed", true}}}};
    EXPECT_EQ(ollama_command_prefix(scan), "wsl.exe ollama");
    // With both installed the native runtime wins, and the prefix loses wsl.exe again.
    scan.runtimes["ollama"]["installed"] = true;
    EXPECT_EQ(ollama_command_prefix(scan), "ollama");
}

// The effects come out sorted by key, not in the order written: the fixture lists vram_gb, gain,
// ok and the line reads gain, ok, vram_gb.
TEST(ReportValues, UpgradeLinesNameEffectsInByteOrder) {
    // Without a title the name takes the bold place and no colon follows.
    EXPECT_EQ(upgrade_lines(read_verdict_upgrade(json{{"name", "SSD"}}), "-", kOrigin),
              std::vector<std::string>{"- **SSD**"});
    // Both title and name are given, so the name follows the colon. A guide_url that is not a path
    // on the maker's site adds no guide line.
    EXPECT_EQ(upgrade_lines(read_verdict_upgrade(json{
                                {"title", "GPU"}, {"name", "RTX"}, {"guide_url", "https://x"}}),
                            "-", kOrigin),
              std::vector<std::string>{"- **GPU**: RTX"});
    // The marker is the caller's choice: "2." replaces the dash on the first line, while the
    // detail lines keep their indented dashes.
    const json full = small_verdict()["upgrades"][1];
    EXPECT_EQ(upgrade_lines(read_verdict_upgrade(full), "2.", kOrigin),
              (std::vector<std::string>{"2. **GPU 16 Go**: RTX 4060 Ti 16 Go", "  - Pourquoi: VRAM",
                                        "  - Guide Kelvanor: https://maker.test/guides/gpu",
                                        "  - Effet estime: gain=x2, ok=true, vram_gb=12"}));
}

// The first two labels each match two rows: "qwen2.5-coder" also holds "coder", and "Nous Hermes
// Llama" also holds "llama". Moving a row in the table changes these answers.
TEST(ModelFamily, FirstMatchingRowWins) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"qwen2.5-coder", "Qwen"},
        {"Nous Hermes Llama", "Hermes"},
        {"DeepSeek-R1", "Code / raisonnement"},
        {"starcoder", "Code / raisonnement"},
        {"Gemma", "Generaliste"},
    };
    for (const auto& [label, family] : cases)
        EXPECT_EQ(model_family_profile(label, "").family, family) << label;
    // The label alone matches no row, so this passes only if the tag is searched as well.
    EXPECT_EQ(model_family_profile("Modele", "llama3:8b").family, "Llama");
}

// Whole documents are compared, so the blank lines between sections and the presence or absence of
// a final line break are part of what is checked.
TEST(MachineReportSections, SmallFixtureGivesTheFourDocuments) {
    const MachineScan scan = small_scan();
    const json verdict = small_verdict();
    // Numbering runs across both upgrade shapes, the string being 1 and the object 2. The guide
    // without a title is called "Guide Kelvanor", and its absolute address is printed without the
    // origin in front.
    EXPECT_EQ(
        configuration_dossier_markdown(read_compatibility_verdict(verdict), scan, kOrigin),
        "# Dossier de configuration Kelvanor\n\n- Machine: PC Salon\n- GPU actuel: RTX 4070\n"
        "- VRAM actuelle: 12 Go\n- RAM actuelle: 32 Go\n\n## Achats prioritaires\n\n"
        "1. Plus de RAM\n2. **GPU 16 Go**: RTX 4060 Ti 16 Go\n  - Pourquoi: VRAM\n"
        "  - Guide Kelvanor: https://maker.test/guides/gpu\n"
        "  - Effet estime: gain=x2, ok=true, vram_gb=12\n\n## Guides et alternatives\n\n"
        "- GPU: https://maker.test/materiel/gpu\n- Guide Kelvanor: https://ailleurs.test/x\n\n"
        "## Verification avant achat\n\n- Relancer le scan apres upgrade.\n"
        "- Verifier la VRAM effective, l'alimentation et la place dans le boitier.\n"
        "- Lancer un benchmark Ollama avant de conclure.\n"
        "- Eviter les GPU 8 Go pour un usage LLM local confortable.");
    // The two numbers are read differently: the rate 41.0 is kept and printed as "41", while the
    // fractional elapsed time 1234.5 is not taken and the report shows "0 ms".
    const json benchmark = {
        {"model", "qwen3:8b"}, {"estimated_tokens_per_second", 41.0}, {"elapsed_ms", 1234.5}};
    // The blank params of DeepSeek-R1 leave no trace in its label, and its status stands in for
    // the missing reason. Upgrades use dashes here, where the dossier numbers them.
    EXPECT_EQ(
        local_ai_report_markdown(scan, read_compatibility_verdict(verdict),
                                 read_local_benchmark(benchmark), kOrigin),
        "# Rapport IA locale Kelvanor\n\n## Verdict\n\n"
        "**PC Salon** avec 32 Go RAM, 12 Go et RTX 4070.\n- Score Kelvanor: 72/100\n"
        "- Ollama: Ollama Windows (0.5.1)\n- Modeles installes: 1\n\n## Modeles conseilles\n\n"
        "- **Qwen3 8B**: tient en VRAM\n  - Commande: `ollama run qwen3:8b`\n"
        "- **DeepSeek-R1**: a tester\n  - Commande: `ollama run `\n\n## Preuve locale\n\n"
        "- Benchmark: qwen3:8b\n- Debit estime: 41 tok/s\n- Temps de reponse: 0 ms\n\n"
        "## A surveiller\n\n- Palier proche: Llama 70B\n\n## Upgrade utile\n\n"
        "- Plus de RAM\n- **GPU 16 Go**: RTX 4060 Ti 16 Go\n  - Pourquoi: VRAM\n"
        "  - Guide Kelvanor: https://maker.test/guides/gpu\n"
        "  - Effet estime: gain=x2, ok=true, vram_gb=12\n\n## Suite conseillee\n\n"
        "- Lancer au moins deux benchmarks comparables dans l'Arena locale.\n"
        "- Exporter le vault Obsidian si cette machine devient un vrai tarvelo IA.\n"
        "- Synchroniser avec le compte Kelvanor pour creer un rapport partageable.");
    // An empty Ollama tag leaves out the command line of a card, as for DeepSeek-R1. This text
    // ends with a line break, unlike the other three.
    EXPECT_EQ(model_cards_markdown(scan, read_compatibility_verdict(verdict)),
              "# Fiches modeles locaux\n\n- Machine: PC Salon - 12 Go VRAM - 32 Go RAM\n\n"
              "## Qwen3 8B\n\n- Famille: Qwen\n"
              "- Force: Bon compromis raisonnement court, technique et vitesse.\n"
              "- Adapte a: Question simple, resume, code leger, comparaison locale.\n"
              "- Limite: Les tailles 14B+ demandent plus de RAM/VRAM.\n"
              "- Raison diagnostic: tient en VRAM\n- Commande: `ollama run qwen3:8b`\n\n"
              "## DeepSeek-R1\n\n- Famille: Code / raisonnement\n"
              "- Force: Bon candidat pour scripts, debug et generation technique.\n"
              "- Adapte a: Code court, explication, corrections simples.\n"
              "- Limite: Peut etre moins adapte a la memoire personnelle ou au style.\n"
              "- Raison diagnostic: a tester\n");
    // The fixture has a "catalog_version" but none for upgrades, hence "non communique". The three
    // counts are the lengths of "compatible", "blocked_next" and "new".
    EXPECT_EQ(
        catalogues_markdown(read_compatibility_verdict(verdict)),
        "# Catalogues Kelvanor\n\n- Catalogue modeles: 2026.12\n"
        "- Catalogue upgrades: non communique\n- Modeles compatibles affiches: 2\n"
        "- Paliers proches bloques: 1\n- Nouveaux modeles utiles: 1\n\n## Nouveaux modeles\n\n"
        "- Mistral Small 24B\n\n## Principe\n\n"
        "- Le site Kelvanor maintient les catalogues modeles/materiel.\n"
        "- L'app relit le diagnostic serveur pour rester reactive sans nouvel exe.\n"
        "- Les choix critiques restent bases sur RAM, VRAM, stockage et benchmarks locaux.");
}

// Covers three verdicts in turn: a null one, one whose keys hold the wrong types, and single
// scores that are fractional or negative.
TEST(MachineReportSections, MissingAndOddVerdictsTakeTheDefaults) {
    MachineScan bare;
    bare.name = "Nu";
    const std::string dossier =
        configuration_dossier_markdown(read_compatibility_verdict(nullptr), bare, kOrigin);
    // The two missing sizes read differently: unknown VRAM says so, while unknown RAM prints as 0.
    EXPECT_NE(dossier.find("- VRAM actuelle: non confirmee\n- RAM actuelle: 0 Go\n"),
              std::string::npos);
    // With no upgrade the list still has an item 1, and with no guide the general hardware page is
    // linked on its own.
    EXPECT_NE(dossier.find("\n1. Aucun achat prioritaire calcule. Garde la machine actuelle et "
                           "mesure les performances.\n\n## Guides et alternatives\n\n"
                           "- https://maker.test/materiel\n\n"),
              std::string::npos);
    const std::string report =
        local_ai_report_markdown(bare, read_compatibility_verdict(nullptr), std::nullopt, kOrigin);
    for (std::string_view line :
         {"- Score Kelvanor: non calcule\n", "- Ollama: non detecte\n",
          "- Aucun modele compatible exporte par le diagnostic actuel.\n",
          "- Aucun benchmark local lance.\n",
          "- Aucun palier proche bloque dans le diagnostic actuel.\n",
          "- Aucun achat prioritaire: mesurer davantage avant d'acheter.\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;

    // upgrades present but null decides the report's list; "compatible" that
    // is no array falls through; scores: nested integer counts, fraction not.
    const json odd = json::parse(R"({"upgrades": null, "recommended_upgrades": ["RAM"],
        "compatible": "x", "model_recommendations": [{"name": "Phi"}],
        "score": {"score": 64}})");
    const std::string odd_report =
        local_ai_report_markdown(bare, read_compatibility_verdict(odd), std::nullopt, kOrigin);
    EXPECT_NE(odd_report.find("- Aucun achat prioritaire: mesurer"), std::string::npos);
    EXPECT_NE(odd_report.find("- **Phi**: a tester avec un benchmark local\n"), std::string::npos);
    EXPECT_NE(odd_report.find("- Score Kelvanor: 64/100\n"), std::string::npos);
    // A fraction is neither rounded nor cut to 72; it counts as no score.
    EXPECT_NE(local_ai_report_markdown(bare, read_compatibility_verdict(json{{"score", 72.5}}),
                                       std::nullopt, kOrigin)
                  .find("- Score Kelvanor: non calcule\n"),
              std::string::npos);
    // An integer score is printed as it stands, without being brought into the range 0 to 100.
    EXPECT_NE(local_ai_report_markdown(bare, read_compatibility_verdict(json{{"score", -3}}),
                                       std::nullopt, kOrigin)
                  .find("- Score Kelvanor: -3/100\n"),
              std::string::npos);
}

// Twenty-five entries exceed each limit checked here: 6 upgrades in the dossier, 6 models and 3
// upgrades in the report, 20 model cards and 10 new models in the catalogues.
TEST(MachineReportSections, ListsAreCutAndCountsAreWhole) {
    MachineScan scan;
    scan.name = "Liste";
    // The empty arrays are set first so that the loop appends to lists of a known type.
    json verdict = {
        {"upgrades", json::array()}, {"compatible", json::array()}, {"new", json::array()}};
    // Names carry their index from 0, so the last entry kept under a limit of n is number n - 1.
    for (int i = 0; i < 25; ++i) {
        verdict["upgrades"].push_back("U" + std::to_string(i));
        verdict["compatible"].push_back({{"name", "M" + std::to_string(i)}});
        verdict["new"].push_back({{"name", "N" + std::to_string(i)}});
    }
    // Counts occurrences of needle; the search restarts one character after each match, so
    // overlapping ones would count too.
    const auto count = [](const std::string& text, std::string_view needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    const std::string dossier =
        configuration_dossier_markdown(read_compatibility_verdict(verdict), scan, kOrigin);
    // U5 is the sixth entry, and the blank line straight after it shows that no seventh was
    // written.
    EXPECT_NE(dossier.find("\n6. U5\n\n"), std::string::npos);
    const std::string report =
        local_ai_report_markdown(scan, read_compatibility_verdict(verdict), std::nullopt, kOrigin);
    EXPECT_EQ(count(report, "- **M"), 6u);
    // The leading line break ties the match to the start of a line.
    EXPECT_EQ(count(report, "\n- U"), 3u);
    EXPECT_EQ(count(model_cards_markdown(scan, read_compatibility_verdict(verdict)), "## M"), 20u);
    const std::string catalogues = catalogues_markdown(read_compatibility_verdict(verdict));
    // N9 is the tenth entry and the next heading follows it directly, so the list stops there
    // while the counts below still say 25.
    EXPECT_NE(catalogues.find("\n- N9\n\n## Principe"), std::string::npos);
    EXPECT_NE(catalogues.find("- Modeles compatibles affiches: 25\n"), std::string::npos);
    EXPECT_NE(catalogues.find("- Nouveaux modeles utiles: 25\n"), std::string::npos);
}

} // namespace
} // namespace kelvanor
