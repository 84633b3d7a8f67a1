/*
 * Turns one scan, the optional verdict and benchmark, and the saved memory text into the named
 * Markdown notes of a vault, without touching the disk. obsidian_vault_files reads the raw inputs
 * once and hands the results to one builder per note, some of them here and some shared with the
 * machine note. Absent data becomes a default word or a sentence saying so, and the set of notes
 * stays the same. The notes link to each other by file name, so the names in obsidian_vault_files,
 * the index, the manifest and the Hermes charter have to change together.
 */
#include "account/obsidian_vault_files.hpp"

#include "account/machine_note.hpp"
#include "account/machine_report_sections.hpp"
#include "account/report_values.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

namespace kelvanor {

namespace {

// dump throws when a string holds invalid UTF-8. The empty object then stands in, so the machine
// note keeps a valid JSON block and the rest of the export goes on.
std::string runtimes_text(const json& runtimes) {
    try {
        return runtimes.dump(2);
    } catch (const json::exception&) {
        return "{}";
    }
}

// Unknown texts say "inconnu" or "non detecte", and an unknown core count, RAM or free storage
// prints as 0. Only VRAM has its own wording for a missing size, "non confirmee".
std::string machine_file(const MachineScan& scan) {
    return join_lines({
        "# " + scan.name,
        "",
        "## Materiel",
        "",
        "- OS: " + scan.os_name.value_or("inconnu") + " " + scan.os_version.value_or(""),
        "- CPU: " + scan.cpu_name.value_or("inconnu") + " (" +
            std::to_string(scan.cpu_cores.value_or(0)) + " coeurs)",
        "- RAM: " + std::to_string(scan.ram_gb.value_or(0)) + " Go",
        "- GPU: " + scan.gpu_name.value_or("non detecte"),
        scan.vram_gb ? "- VRAM: " + std::to_string(*scan.vram_gb) + " Go" : "- VRAM: non confirmee",
        std::string("- Memoire unifiee: ") + (scan.unified_memory ? "oui" : "non"),
        "- Stockage libre: " + std::to_string(scan.storage_free_gb.value_or(0)) + " Go",
        "",
        "## Runtimes",
        "",
        "```json\n" + runtimes_text(scan.runtimes) + "\n```",
    });
}

// Lists at most 30 models, more than the report or the model cards show. The limit is applied
// before the loop, and the sentence for an empty list depends on what is left.
std::string compatible_models_file(const CompatibilityVerdict& verdict, const MachineScan& scan) {
    std::vector<std::string> lines{"# Modeles compatibles", ""};
    // Worked out once from the scan, since it is the same for each model: "ollama", or "wsl.exe
    // ollama" when only the WSL runtime is installed.
    const std::string prefix = ollama_command_prefix(scan);
    const auto models =
        first_items(verdict.compatible.items.value_or(std::vector<VerdictModel>{}), 30);
    for (const VerdictModel& model : models) {
        // A label that is present wins even when empty; the status is read only when there is no
        // label.
        const std::string label = model.label ? *model.label : model.status.value_or("");
        lines.push_back("- **" + model.name.value_or("modele") + " " + model.params.value_or("") +
                        "** - " + label);
        // A missing or empty tag gives no command line, as there would be nothing to run.
        if (const auto& tag = model.ollama; tag && !tag->empty())
            lines.push_back("  - `" + prefix + " run " + *tag + "`");
    }
    if (models.empty())
        lines.push_back("- Aucun modele compatible exporte.");
    return join_lines(lines);
}

// Lists the installed models without a limit. A missing tag leaves its place empty, and a missing
// size drops the whole size part: qwen3 0.6b at 0.52 under ollama ends in "(ollama) - 0.5 Go".
std::string installed_models_file(const MachineScan& scan) {
    std::vector<std::string> lines{"# Modeles installes", ""};
    for (const auto& model : scan.installed_models)
        lines.push_back("- " + model.model_name + " " + model.model_tag.value_or("") + " (" +
                        model.runtime + ")" +
                        (model.size_gb ? " - " + one_decimal_text(*model.size_gb) + " Go" : ""));
    if (scan.installed_models.empty())
        lines.push_back("- Aucun modele Ollama detecte.");
    return join_lines(lines);
}

// No benchmark at all gives one sentence; a benchmark with gaps still gives the model, rate and
// time lines, filled with "modele", 0 and 0.
std::string benchmarks_file(const std::optional<LocalBenchmarkRecord>& benchmark) {
    std::vector<std::string> lines{"# Benchmarks", ""};
    if (!benchmark) {
        lines.push_back("- Aucun benchmark local exporte.");
        return join_lines(lines);
    }
    // Held as a JSON value, so it is converted to double before printing.
    const auto& rate = benchmark->tokens_per_second;
    lines.push_back("- Modele: " + benchmark->model.value_or("modele"));
    lines.push_back("- Debit estime: " +
                    (rate ? plain_number_text(rate->get<double>()) : std::string("0")) + " tok/s");
    lines.push_back("- Temps: " + std::to_string(benchmark->elapsed_ms.value_or(0)) + " ms");
    if (const auto& prompt = benchmark->prompt)
        lines.push_back("- Prompt: " + *prompt);
    // The preview sits in a text fence so that Markdown in the model's answer is shown and not
    // rendered.
    if (const auto& preview = benchmark->output_preview)
        append_lines(lines, {"", "```text", *preview, "```"});
    return join_lines(lines);
}

// Writes up to 8 upgrades, then up to 12 guides. The guide heading is always written, so the
// sentence for an empty list lands under it.
std::string purchases_file(const CompatibilityVerdict& verdict, std::string_view service_origin) {
    std::vector<std::string> lines{"# Achats guides", ""};
    // Set by either list, so the closing sentence appears only when both are empty.
    bool any = false;
    const auto upgrades =
        first_items(verdict.upgrades.items.value_or(std::vector<VerdictUpgrade>{}), 8);
    if (!upgrades.empty()) {
        append_lines(lines, {"## Upgrades prioritaires", ""});
        for (const VerdictUpgrade& item : upgrades) {
            // An upgrade given as a plain string has only its text; one given as an object goes
            // through upgrade_lines, which adds the reason, guide and effects.
            if (item.text)
                lines.push_back("- " + *item.text);
            else
                append_lines(lines, upgrade_lines(item, "-", service_origin));
        }
        // Separates the last upgrade from the guide heading that follows.
        lines.push_back("");
        any = true;
    }
    append_lines(lines, {"## Guides Kelvanor", ""});
    for (const VerdictGuide& guide :
         first_items(verdict.buying_guides.items.value_or(std::vector<VerdictGuide>{}), 12)) {
        lines.push_back("- **" + guide.title.value_or("Guide Kelvanor") +
                        "**: " + guide.text.value_or(""));
        // A guide without an address links to the general hardware page.
        const std::string url = guide.url.value_or("/materiel");
        // Only paths on the maker's site become a link line: "/materiel/gpu" gets the origin in
        // front, while a guide with a full address keeps just its title and text.
        if (url.starts_with('/'))
            lines.push_back("  - " + std::string(service_origin) + url);
        any = true;
    }
    if (!any)
        lines.push_back("- Aucun achat guide exporte.");
    return join_lines(lines);
}

// Text made only of white space counts as no memory, so the reader gets the hint about the button
// instead of an empty note.
std::string local_dialogues_markdown(const std::optional<std::string>& memory) {
    // A view into the caller's string, copied only when the note is built; memory has to outlive
    // it, which the reference parameter ensures.
    const std::string_view trimmed = memory ? trim_white_space(*memory) : std::string_view();
    if (!trimmed.empty())
        return join_lines({"# Dialogues locaux sauvegardes", "",
                           "Ces notes proviennent du bouton `Sauver memoire` dans Kelvanor Local "
                           "Tarvelo.",
                           "", std::string(trimmed)});
    return join_lines({"# Dialogues locaux", "",
                       "Aucune reponse locale n'a encore ete sauvegardee depuis l'app.", "",
                       "Utilise le bouton `Sauver memoire` apres une reponse utile."});
}

// Every double quote becomes an apostrophe; line ends and other control
// characters (C0, C1, and the Unicode line and paragraph separators YAML
// also breaks on) become a space, so a machine name cannot add keys.
std::string machine_front_matter_line(std::string_view name) {
    // Built byte by byte. Other UTF-8 sequences, accented letters among them, are copied
    // unchanged: Salon "A" becomes "Salon 'A'" between the outer quotes.
    std::string value;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Gives 0 past the end of the name, which matches none of the ranges tested, so a sequence
        // cut short is copied as it is and nothing is read out of bounds.
        const auto next = [&](std::size_t k) {
            return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
        };
        if (c == '"') {
            value += '\'';
        } else if (c < 0x20 || c == 0x7f) {
            // One space per control byte, so a carriage return with a line feed gives two.
            value += ' ';
        } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
            // U+0080 to U+009F take two bytes, 0xc2 then 0x80 to 0x9f. The pair becomes one space,
            // and the index skips the second byte, which would otherwise be copied alone as
            // invalid UTF-8.
            value += ' ';
            i += 1;
        } else if (c == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
            // U+2028 and U+2029 are the bytes e2 80 a8 and e2 80 a9; the index skips the two that
            // follow the first.
            value += ' ';
            i += 2;
        } else {
            value += static_cast<char>(c);
        }
    }
    return "machine: \"" + value + "\"";
}

// The front matter has to open the file, so nothing may be put before the first "---". The name
// passes through machine_front_matter_line there, while the heading takes it unchanged.
std::string vault_journal_markdown(const std::string& name, const std::string& memory) {
    const std::string_view trimmed = trim_white_space(memory);
    return join_lines({
        "---",
        "type: journal_tarvelo",
        machine_front_matter_line(name),
        "runtime: kelvanor-local-tarvelo",
        "---",
        "",
        "# Journal tarvelo - " + name,
        "",
        "Ce fichier regroupe les preuves utiles du tarvelo: rapport machine, Arena locale, "
        "Nivalune, dialogues sauvegardes, benchmarks et prochaines actions.",
        "",
        "## Regles d'usage",
        "",
        "- Garder les mesures locales avec leur modèle et leur machine.",
        "- Ne pas transformer une estimation en preuve.",
        "- Sauvegarder uniquement les conversations utiles.",
        "- Utiliser [[HERMES]] pour relire, résumer et transformer ce journal en décisions.",
        "",
        trimmed.empty() ? std::string("Aucun journal Sarvolen exporte.") : std::string(trimmed),
    });
}

// Each [[link]] is the name of a note without ".md"; a note renamed in obsidian_vault_files needs
// the same change here.
std::string vault_index_markdown(const std::string& name) {
    return join_lines({
        "# Vault Kelvanor - " + name,
        "",
        "## Navigation",
        "",
        "- [[MANIFESTE]] : inventaire des fichiers et regles de memoire locale.",
        "- [[00-Machine]] : profil materiel et runtimes.",
        "- [[01-Modeles-compatibles]] : modeles proposes par Kelvanor.",
        "- [[02-Modeles-installes]] : modeles Ollama detectes localement.",
        "- [[03-Benchmarks]] : dernier benchmark exporte.",
        "- [[04-Achats-guides]] : upgrades et liens utiles.",
        "- [[05-Dialogues-locaux]] : conversations sauvegardees depuis l'app.",
        "- [[06-Dossier-configuration]] : dossier technique et vérifications.",
        "- [[07-Rapport-partageable]] : synthese claire a copier ou publier.",
        "- [[08-Fiches-modeles]] : forces, usages et limites des modeles locaux.",
        "- [[09-Catalogues-Kelvanor]] : versions catalogues, nouveautes et paliers.",
        "- [[10-Journal-tarvelo]] : rapport, Arena, Nivalune, dialogues et benchmarks exportes.",
        "- [[MEMORY]] : memoire principale reutilisable par IA locale.",
        "- [[HERMES]] : charte locale pour Hermes Agent.",
        "",
        "## Regle",
        "",
        "- Mesurer avant de conclure.",
        "- Garder les conversations utiles, pas tous les logs.",
        "- Synchroniser ou publier seulement avec accord explicite.",
    });
}

// Repeats the list of notes with its own descriptions, and links INDEX as well, so a note added to
// the vault belongs in both lists. As in the journal, the front matter comes first.
std::string vault_manifest_markdown(const std::string& name) {
    return join_lines({
        "---",
        "type: vault_manifest",
        "source: kelvanor-local-tarvelo",
        machine_front_matter_line(name),
        "---",
        "",
        "# Manifeste vault Obsidian",
        "",
        "Ce fichier sert de carte du vault exporte par Kelvanor Local Tarvelo. Il separe les "
        "preuves techniques, les decisions et la memoire utile.",
        "",
        "## Fichiers exportes",
        "",
        "- [[INDEX]] - point d'entree du vault.",
        "- [[00-Machine]] - CPU, RAM, GPU, VRAM, OS et runtimes.",
        "- [[01-Modeles-compatibles]] - modeles recommandes et compatibles.",
        "- [[02-Modeles-installes]] - modeles Ollama detectes localement.",
        "- [[03-Benchmarks]] - mesures locales, vitesse, latence et erreurs.",
        "- [[04-Achats-guides]] - upgrades utiles si un blocage est prouve.",
        "- [[05-Dialogues-locaux]] - reponses locales sauvegardees par l'utilisateur.",
        "- [[06-Dossier-configuration]] - dossier technique contextualise.",
        "- [[07-Rapport-partageable]] - synthese courte partageable.",
        "- [[08-Fiches-modeles]] - forces, usages et limites des modeles.",
        "- [[09-Catalogues-Kelvanor]] - versions catalogues, nouveautes et paliers.",
        "- [[10-Journal-tarvelo]] - journal complet Sarvolen.",
        "- [[MEMORY]] - memoire principale a relire par une IA locale.",
        "- [[HERMES]] - regles Hermes Agent et garde-fous.",
        "",
        "## Regles de memoire",
        "",
        "- Garder les preuves utiles : machine, modeles, benchmarks, decisions et prompts valides.",
        "- Ne pas transformer les estimations en preuves : benchmarker quand c'est possible.",
        "- Ne pas synchroniser ni publier de contenu personnel sans action explicite.",
    });
}

// Names two notes by full file name in back quotes instead of links, so these follow a rename by
// hand too. The text ends with a line break added after the joined lines.
std::string hermes_charter_markdown(const std::string& name, const CompatibilityVerdict& verdict) {
    const auto& score = verdict.score_score;
    return join_lines({
               "# HERMES.md",
               "",
               "Machine: " + name,
               "Score Kelvanor: " + (score ? std::to_string(*score) : std::string("non calcule")) +
                   "/100",
               "",
               "## Regles",
               "",
               "- Utiliser cette machine comme tarvelo IA locale personnel.",
               "- Privilegier les modeles compatibles avec la VRAM disponible.",
               "- Noter chaque benchmark dans `03-Benchmarks.md`.",
               "- Garder les decisions d'upgrade dans `04-Achats-guides.md`.",
               "- Ne pas inventer les performances: mesurer ou marquer comme estimation.",
           }) +
           "\n";
}

} // namespace

// Only the test trims: a text that passes is returned whole, with the white space around it.
std::optional<std::string> non_blank_text(const std::optional<std::string>& text) {
    if (!text || trim_white_space(*text).empty())
        return std::nullopt;
    return text;
}

// Keeps runs of a-z and 0-9 from the lower-cased name and joins the first eight with dashes, so
// "PC Salon" gives "pc-salon". The result holds no slash or dot, so it can serve as one folder
// name.
std::string vault_slug(std::string_view machine_name) {
    const std::string lowered = unicode_lower(machine_name);
    std::vector<std::string> parts;
    std::string part;
    // Ends the current run. Empty runs are ignored, so several separators in a row give one dash;
    // runs after the eighth are dropped.
    const auto close_part = [&] {
        if (!part.empty() && parts.size() < 8)
            parts.push_back(part);
        part.clear();
    };
    for (char c : lowered) {
        // Works on bytes, so an accented letter splits a word instead of losing its accent: "Café
        // 2" gives "caf-2".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (kept)
            part += c;
        else
            close_part();
    }
    // The last run has no separator after it and would be lost without this call.
    close_part();
    // Reached by an empty name or one without any ASCII letter or digit, such as "---".
    if (parts.empty())
        return "machine-ia-locale";
    std::string slug;
    for (const auto& kept : parts)
        slug += (slug.empty() ? "" : "-") + kept;
    return slug;
}

// The order of the result is the order in which export_obsidian_vault writes the notes and lists
// their names. The names must differ from each other, because each note is written as a new file
// and a second one of the same name would fail the export.
std::vector<VaultFile> obsidian_vault_files(const VaultInput& input,
                                            std::string_view service_origin) {
    const MachineScan& scan = input.scan;
    // Stays optional because the note generator is given it as such; the builders here take a
    // plain verdict.
    const std::optional<CompatibilityDocument> compatibility =
        read_compatibility_document(input.compatibility);
    // Without a readable document the builders get an empty verdict and write their default lines.
    const CompatibilityVerdict verdict =
        compatibility ? compatibility->verdict : CompatibilityVerdict{};
    // Read once and shared by the benchmark note and the report, so both show the same
    // measurement.
    const std::optional<LocalBenchmarkRecord> benchmark =
        input.benchmark ? std::optional(read_local_benchmark(*input.benchmark)) : std::nullopt;
    std::vector<VaultFile> files{
        {"00-Machine.md", machine_file(scan)},
        {"01-Modeles-compatibles.md", compatible_models_file(verdict, scan)},
        {"02-Modeles-installes.md", installed_models_file(scan)},
        {"03-Benchmarks.md", benchmarks_file(benchmark)},
        {"04-Achats-guides.md", purchases_file(verdict, service_origin)},
        {"05-Dialogues-locaux.md", local_dialogues_markdown(input.memory_markdown)},
        {"06-Dossier-configuration.md",
         configuration_dossier_markdown(verdict, scan, service_origin)},
        {"07-Rapport-partageable.md",
         local_ai_report_markdown(scan, verdict, benchmark, service_origin)},
        {"08-Fiches-modeles.md", model_cards_markdown(scan, verdict)},
        {"09-Catalogues-Kelvanor.md", catalogues_markdown(verdict)},
    };
    // The generated note is always made, and used when the page sent none.
    const std::string generated =
        generate_sarvolen_from_verdict(clone_machine_scan(scan), compatibility, service_origin);
    // Blank memory counts as none. The chosen text goes into both the journal and MEMORY.md: the
    // journal trims it and puts it below its own rules, while MEMORY.md takes it unchanged.
    const std::string memory = non_blank_text(input.memory_markdown).value_or(generated);
    files.push_back({"10-Journal-tarvelo.md", vault_journal_markdown(scan.name, memory)});
    files.push_back({"INDEX.md", vault_index_markdown(scan.name)});
    files.push_back({"MANIFESTE.md", vault_manifest_markdown(scan.name)});
    files.push_back({"MEMORY.md", memory});
    files.push_back({"HERMES.md", hermes_charter_markdown(scan.name, verdict)});
    return files;
}

} // namespace kelvanor
