/*
 * Checks the vault exporter at two levels: note text built in memory by obsidian_vault_files, and
 * folders on disk written by export_obsidian_vault and opened by open_obsidian_vault. Tests that
 * need a machine start from vault_input and find a note through file_named; many then compare
 * exact text, so rewording a note means editing its expectation here. The disk tests stay below a
 * TempAppDir and pass the time in as a small number, which fixes the folder name in advance. The
 * open test also changes PATH for the whole process and puts it back before reading what the
 * opener recorded.
 */
#include "account/obsidian_vault.hpp"

#include "support/temp_app_dir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
// Root-relative guide addresses are joined to this origin, so "/gpu" must come out behind it. The
// .test domain is reserved and never names a real host.
constexpr std::string_view kOrigin = "https://maker.test";

const std::vector<std::string> kFileOrder = {"00-Machine.md",
                                             "01-Modeles-compatibles.md",
                                             "02-Modeles-installes.md",
                                             "03-Benchmarks.md",
                                             "04-Achats-guides.md",
                                             "05-Dialogues-locaux.md",
                                             "06-Dossier-configuration.md",
                                             "07-Rapport-partageable.md",
                                             "08-Fiches-modeles.md",
                                             "09-Catalogues-Kelvanor.md",
                                             "10-Journal-tarvelo.md",
                                             "INDEX.md",
                                             "MANIFESTE.md",
                                             "MEMORY.md",
                                             "HERMES.md"};

// Fields left unset here take part in the tests: they are what the notes print as "inconnu", "0
// Go" or "non detecte".
VaultInput vault_input() {
    VaultInput input;
    // The quotes exercise two rules: the slug turns each into a "-" and drops the empty parts,
    // giving pc-salon, while the front matter turns them into single quotes.
    input.scan.name = "PC \"salon\"";
    input.scan.cpu_name = "Ryzen";
    // ollama_wsl is given first, yet the note must show ollama first, because the json object
    // keeps its keys sorted.
    input.scan.runtimes =
        json{{"ollama_wsl", {{"installed", true}}}, {"ollama", {{"installed", false}}}};
    // One model with a variant and a size, one with neither. 4.68 must be rounded to "4.7 Go", and
    // the missing size must leave out the whole " - ... Go" ending.
    input.scan.installed_models.push_back({"qwen3", "8b", 4.68, "ollama-wsl", std::nullopt});
    input.scan.installed_models.push_back(
        {"phi3", std::nullopt, std::nullopt, "ollama", std::nullopt});
    return input;
}

// A missing note yields a marker instead of an exception, so an exact comparison fails with
// "<absent>" in its message.
std::string file_named(const std::vector<VaultFile>& files, std::string_view name) {
    for (const auto& file : files)
        if (file.name == name)
            return file.content;
    return "<absent>";
}

TEST(ObsidianVaultFiles, SlugTable) {
    // In UTF-8 the "É" of "Étage" is two non-ASCII bytes, so it leaves only separators and the
    // part becomes "tage". Ten single letters are cut after the eighth, and a name with no ASCII
    // letter or digit falls back to the default, as the empty name does.
    const std::pair<std::string, std::string> cases[] = {
        {"PC Salon (Étage)", "pc-salon-tage"},
        {"%%% ééé ***", "machine-ia-locale"},
        {"", "machine-ia-locale"},
        {"a b c d e f g h i j", "a-b-c-d-e-f-g-h"},
        {"ÉCRAN--Bureau_2", "cran-bureau-2"},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(vault_slug(name), slug) << name;
}

// With neither verdict, benchmark nor memory text, every note must still be produced, carrying its
// placeholder sentence or the bare machine data.
TEST(ObsidianVaultFiles, WithoutDocumentsEachFileTakesItsEmptyForm) {
    const auto files = obsidian_vault_files(vault_input(), kOrigin);
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.name);
    EXPECT_EQ(names, kFileOrder);
    EXPECT_EQ(file_named(files, "00-Machine.md"),
              "# PC \"salon\"\n\n## Materiel\n\n- OS: inconnu \n- CPU: Ryzen (0 coeurs)\n"
              "- RAM: 0 Go\n- GPU: non detecte\n- VRAM: non confirmee\n- Memoire unifiee: non\n"
              "- Stockage libre: 0 Go\n\n## Runtimes\n\n```json\n{\n  \"ollama\": {\n"
              "    \"installed\": false\n  },\n  \"ollama_wsl\": {\n    \"installed\": true\n  "
              "}\n}\n```");
    EXPECT_EQ(file_named(files, "01-Modeles-compatibles.md"),
              "# Modeles compatibles\n\n- Aucun modele compatible exporte.");
    // The two spaces after phi3 are expected: an absent variant leaves an empty place between its
    // separators.
    EXPECT_EQ(file_named(files, "02-Modeles-installes.md"),
              "# Modeles installes\n\n- qwen3 8b (ollama-wsl) - 4.7 Go\n- phi3  (ollama)");
    EXPECT_EQ(file_named(files, "03-Benchmarks.md"),
              "# Benchmarks\n\n- Aucun benchmark local exporte.");
    EXPECT_EQ(file_named(files, "04-Achats-guides.md"),
              "# Achats guides\n\n## Guides Kelvanor\n\n- Aucun achat guide exporte.");
    EXPECT_EQ(file_named(files, "05-Dialogues-locaux.md"),
              "# Dialogues locaux\n\nAucune reponse locale n'a encore ete sauvegardee depuis "
              "l'app.\n\nUtilise le bouton `Sauver memoire` apres une reponse utile.");
    const std::string hermes = file_named(files, "HERMES.md");
    EXPECT_TRUE(hermes.starts_with("# HERMES.md\n\nMachine: PC \"salon\"\n"
                                   "Score Kelvanor: non calcule/100\n\n## Regles\n"));
    EXPECT_TRUE(hermes.ends_with("mesurer ou marquer comme estimation.\n"));
    // HERMES.md is the one note that ends with a line break; the others must stop right after
    // their last character.
    for (const auto& file : files) {
        if (file.name != "HERMES.md") {
            EXPECT_FALSE(file.content.ends_with("\n")) << file.name;
        }
    }
    // The generated note stands in for a missing memory text.
    EXPECT_TRUE(file_named(files, "MEMORY.md").starts_with("# Machine IA locale\n\n- Nom: PC"));
    // The journal ends with the generated memory note too. Its model list is shorter than the one
    // in 02-Modeles-installes.md: name and size, without variant or runtime.
    EXPECT_TRUE(file_named(files, "10-Journal-tarvelo.md")
                    .ends_with("\n\n# Machine IA locale\n\n"
                               "- Nom: PC \"salon\"\n- OS: "
                               "inconnu \n- CPU: Ryzen (0 "
                               "coeurs)\n- RAM: 0 Go\n- GPU: "
                               "non detecte\n- VRAM: non "
                               "confirmee\n\n## Modeles "
                               "installes\n\n- qwen3 - 4.7 "
                               "Go\n- phi3\n\n## Notes\n\n- "
                               "Objectif: garder cette machine a "
                               "jour avec les nouveaux modeles "
                               "locaux valides par Kelvanor.\n- "
                               "Usage conseille: Obsidian, "
                               "Sarvolen, Ollama, tests "
                               "Hermes/Qwen/Mistral selon VRAM "
                               "disponible."));
}

TEST(ObsidianVaultFiles, DocumentsFillTheirFiles) {
    VaultInput input = vault_input();
    // Each list mixes full and poor entries. "status" is used where "label" is absent, an empty
    // "ollama" gives no command line, and the number 4 still produces a line with the default name
    // "modele". A guide on another host loses its link line, while an empty guide gets a default
    // title and the /materiel page.
    const json verdict = json::parse(R"({"score": {"score": 72},
        "compatible": [{"name": "Qwen3", "params": "8B", "label": "ideal", "ollama": "qwen3:8b"},
                       {"name": "Phi", "status": "a tester", "ollama": ""}, 4],
        "upgrades": ["RAM"],
        "buying_guides": [{"title": "GPU", "text": "choisir", "url": "/gpu"},
                          {"title": "Ext", "url": "https://x.test"}, {}]})");
    // Here the verdict sits under a "compatibility" key; further down the same verdict is passed
    // bare.
    input.compatibility = json{{"compatibility", verdict}};
    input.benchmark = json{{"model", "qwen3:8b"},
                           {"estimated_tokens_per_second", 12.0},
                           {"elapsed_ms", 1500},
                           {"prompt", "Bonjour"},
                           {"output_preview", "Salut\nligne"}};
    // The outer white space shows which notes trim: MEMORY.md must keep the text byte for byte,
    // while the dialogues and the journal take only "Note utile".
    input.memory_markdown = "\n\n  Note utile  \n\n";
    const auto files = obsidian_vault_files(input, kOrigin);
    EXPECT_EQ(file_named(files, "01-Modeles-compatibles.md"),
              "# Modeles compatibles\n\n- **Qwen3 8B** - ideal\n  - `wsl.exe ollama run qwen3:8b`\n"
              "- **Phi ** - a tester\n- **modele ** - ");
    EXPECT_EQ(file_named(files, "03-Benchmarks.md"),
              "# Benchmarks\n\n- Modele: qwen3:8b\n- Debit estime: 12 tok/s\n- Temps: 1500 ms\n"
              "- Prompt: Bonjour\n\n```text\nSalut\nligne\n```");
    EXPECT_EQ(file_named(files, "04-Achats-guides.md"),
              "# Achats guides\n\n## Upgrades prioritaires\n\n- RAM\n\n## Guides Kelvanor\n\n"
              "- **GPU**: choisir\n  - https://maker.test/gpu\n- **Ext**: \n"
              "- **Guide Kelvanor**: \n  - https://maker.test/materiel");
    EXPECT_EQ(file_named(files, "05-Dialogues-locaux.md"),
              "# Dialogues locaux sauvegardes\n\nCes notes proviennent du bouton `Sauver memoire` "
              "dans Kelvanor Local Tarvelo.\n\nNote utile");
    EXPECT_EQ(file_named(files, "MEMORY.md"), "\n\n  Note utile  \n\n");
    EXPECT_TRUE(file_named(files, "10-Journal-tarvelo.md").ends_with("\n\nNote utile"));
    // The score is read from the nested "score" member, so {"score": {"score": 72}} gives 72/100.
    EXPECT_NE(file_named(files, "HERMES.md").find("Score Kelvanor: 72/100\n"), std::string::npos);

    // The same verdict unwrapped gives the same files that read it.
    VaultInput unwrapped = input;
    unwrapped.compatibility = verdict;
    const auto same = obsidian_vault_files(unwrapped, kOrigin);
    // Only notes that depend on the verdict are compared, each against its twin from the wrapped
    // input.
    for (std::string_view name : {"01-Modeles-compatibles.md", "04-Achats-guides.md",
                                  "06-Dossier-configuration.md", "07-Rapport-partageable.md",
                                  "08-Fiches-modeles.md", "09-Catalogues-Kelvanor.md", "HERMES.md"})
        EXPECT_EQ(file_named(same, name), file_named(files, name)) << name;
}

TEST(ObsidianVaultFiles, FrontMatterMachineLineCannotAddKeys) {
    VaultInput input = vault_input();
    // Three kinds of line break: LF, CR and U+0085, written as its two UTF-8 bytes. YAML 1.1 also
    // ends a line at U+0085, so handling LF alone would not be enough. The "z" is no hex digit, so
    // it cleanly ends the \x85 escape.
    input.scan.name = "PC \"x\"\nevil: yes\r\xc2\x85z";
    const auto files = obsidian_vault_files(input, kOrigin);
    // Each break becomes one space, hence two between "yes" and "z", and the double quotes become
    // single so they cannot close the value. The closing "---" in the needle proves that nothing
    // follows the machine line.
    EXPECT_NE(file_named(files, "MANIFESTE.md").find("\nmachine: \"PC 'x' evil: yes  z\"\n---\n"),
              std::string::npos);
    // Outside the front matter the name is kept as given, line break and double quotes included.
    EXPECT_NE(file_named(files, "10-Journal-tarvelo.md").find("# Journal tarvelo - PC \"x\"\nevil"),
              std::string::npos);
}

TEST(ObsidianVaultFiles, ListsAreCut) {
    VaultInput input = vault_input();
    json verdict = {{"compatible", json::array()},
                    {"upgrades", json::array()},
                    {"buying_guides", json::array()}};
    // Forty entries exceed the largest of the three limits, 30 models, 8 upgrades and 12 guides,
    // so each list must really be cut.
    for (int i = 0; i < 40; ++i) {
        verdict["compatible"].push_back({{"name", "M"}});
        verdict["upgrades"].push_back("U");
        verdict["buying_guides"].push_back({{"title", "G"}, {"url", ""}});
    }
    input.compatibility = verdict;
    const auto files = obsidian_vault_files(input, kOrigin);
    // Counts by searching again one character after each hit; a needle must be specific enough to
    // match once per list entry.
    const auto count = [](const std::string& text, std::string_view needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(file_named(files, "01-Modeles-compatibles.md"), "- **M"), 30u);
    EXPECT_EQ(count(file_named(files, "04-Achats-guides.md"), "\n- U"), 8u);
    EXPECT_EQ(count(file_named(files, "04-Achats-guides.md"), "- **G**"), 12u);
}

TEST(ObsidianVault, ExportWritesTheFifteenFilesInANewFolder) {
    test::TempAppDir temp;
    const auto exported = export_obsidian_vault(temp.app_data(), vault_input(), kOrigin, 1234);
    // The result is dereferenced below, so a failed export has to end the test here.
    ASSERT_TRUE(exported) << exported.error();
    const fs::path folder = temp.app_data() / "obsidian-vaults" / "pc-salon-1234";
    EXPECT_EQ(exported->path, folder.string());
    EXPECT_EQ(exported->files, kFileOrder);
    EXPECT_TRUE(serialize_vault_export(*exported).starts_with(R"({"path":")"));
    for (const auto& name : kFileOrder)
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    // The word struct is needed because a function named stat hides the type. Masking with 0777
    // drops the file type bits, leaving only the permissions: owner access and nothing for group
    // or others.
    struct stat info {};
    ASSERT_EQ(::stat((temp.app_data() / "obsidian-vaults").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second export in the same millisecond never writes into the first.
    const std::string first = test::read_text_file(folder / "HERMES.md");
    // The same name and time give the same folder, pc-salon-1234, and an existing folder is an
    // error, not something to merge into or rename around.
    const auto again = export_obsidian_vault(temp.app_data(), vault_input(), kOrigin, 1234);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Impossible de creer le vault Obsidian: File exists");
    EXPECT_EQ(test::read_text_file(folder / "HERMES.md"), first);
}

TEST(ObsidianVault, PlantedLinksNeverRedirectAWrite) {
    test::TempAppDir temp;
    const fs::path root = temp.app_data() / "obsidian-vaults";
    const fs::path outside = temp.root() / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    // The link bears the very name that time 7 produces. Following it would put the notes in the
    // outside folder, which must stay empty.
    fs::create_symlink(outside, root / "pc-salon-7");
    auto refused = export_obsidian_vault(temp.app_data(), vault_input(), kOrigin, 7);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Impossible de creer le vault Obsidian: "));
    EXPECT_TRUE(fs::is_empty(outside));

    // This time a real folder is in the way, already holding a note of the user's under one of the
    // exported names. The export must stop and leave that text alone.
    fs::create_directories(root / "pc-salon-8");
    test::write_text_file(root / "pc-salon-8" / "03-Benchmarks.md", "a moi");
    auto stopped = export_obsidian_vault(temp.app_data(), vault_input(), kOrigin, 8);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Impossible de creer le vault Obsidian: File exists");
    // The message gives the system's reason but must not reveal where the data folder lies.
    EXPECT_EQ(stopped.error().find(temp.root().string()), std::string::npos);
    EXPECT_EQ(test::read_text_file(root / "pc-salon-8" / "03-Benchmarks.md"), "a moi");
}

TEST(ObsidianVault, OpenTable) {
    test::TempAppDir temp;
    const fs::path root = temp.app_data() / "obsidian-vaults";
    const auto exported = export_obsidian_vault(temp.app_data(), vault_input(), kOrigin, 5);
    ASSERT_TRUE(exported);
    const fs::path vault = exported->path;
    // Its path begins with the same characters as the root's, so a plain text prefix test would
    // wrongly accept it.
    const fs::path sibling = temp.app_data() / "obsidian-vaults-x";
    fs::create_directories(sibling);
    // This link lies inside the root but leads out of it, so the check has to look at the resolved
    // target.
    fs::create_symlink(temp.root(), root / "lien");
    // Created and removed again to get a path that is well placed but no longer exists; it must
    // earn the "introuvable" message, not the refusal.
    fs::create_directories(root / "efface");
    const std::string deleted = (root / "efface").string();
    fs::remove(root / "efface");

    // A recording opener first on PATH: the real road through launch_detached.
    const fs::path bin = temp.root() / "bin";
    const fs::path record = temp.root() / "opened.txt";
    fs::create_directories(bin);
    // The script appends its argument count and first argument, so "1|path" shows that the folder
    // arrived as a single argument.
    test::write_text_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" +
                                                record.string() + "'\n");
    // Without the execute bit the search along PATH could not run this script.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string before setenv, since the pointer from getenv may no longer be valid
    // once the variable changes.
    const std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

    const std::string refused = "Ouverture refusee hors dossier Obsidian Kelvanor.";
    struct Case {
        std::string path;
        std::string error; // empty: opened
    };
    // Three rows open and five fail. A ".." is fine when the path ends up back inside the root, as
    // in the third row, but not when it climbs above it. A note inside the vault is refused
    // because only folders may be opened.
    const Case cases[] = {
        {root.string(), ""},
        {vault.string(), ""},
        {(root / "pc-salon-5" / ".." / "pc-salon-5").string(), ""},
        {sibling.string(), refused},
        {(root / "..").string(), refused},
        {(root / "lien").string(), refused},
        {(vault / "INDEX.md").string(), refused},
        {deleted, "Vault introuvable: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto opened = open_obsidian_vault(temp.app_data(), c.path, desktop_folder_opener());
        if (c.error.empty()) {
            EXPECT_TRUE(opened) << c.path << ": " << (opened ? "" : opened.error());
        } else {
            // An unexpected success is turned into "ouvert", so the failure message shows both
            // sides as text.
            EXPECT_EQ(opened ? std::string("ouvert") : opened.error(), c.error) << c.path;
        }
    }
    ::setenv("PATH", saved_path.c_str(), 1);
    // The opener is detached: give it a moment to write its line.
    std::string seen;
    // Waits at most 200 times 20 ms, about four seconds, and stops as soon as the three expected
    // lines are there.
    for (int i = 0; i < 200 && std::count(seen.begin(), seen.end(), '\n') < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The file does not exist until the first opener has run.
        if (fs::exists(record))
            seen = test::read_text_file(record);
    }
    // The opener is handed resolved paths, so the expectation is resolved as well; the temporary
    // folder may itself lie behind a link.
    const std::string real_root = fs::canonical(root).string();
    const std::string real_vault = fs::canonical(vault).string();
    std::vector<std::string> lines;
    for (std::string_view rest = seen; !rest.empty();) {
        const auto end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        // A last piece without a line break consumes the rest, which ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // Detached processes may write in any order, so both lists are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    // The vault appears twice: once for its direct path and once for the spelling with "..".
    std::vector<std::string> expected{"1|" + real_root, "1|" + real_vault, "1|" + real_vault};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace kelvanor
