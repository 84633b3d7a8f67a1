/*
 * Builds the French machine note as a list of lines that is joined once at the end.
 * generate_sarvolen reads the JSON document and hands it to generate_sarvolen_from_verdict, which
 * writes the machine facts, the compatibility section if there is a document, the installed models
 * and the fixed notes. Missing values turn into default words on the way, so no step returns an
 * error.
 */
#include "account/machine_note.hpp"

#include "account/machine_report_sections.hpp"
#include "account/report_values.hpp"

namespace kelvanor {

namespace {

// Tests presence, not content: an empty name is still used as it is. An entry with neither member
// prints "modele".
std::string entry_name(const VerdictModel& item) {
    if (item.name)
        return *item.name;
    if (item.model)
        return *item.model;
    return "modele";
}

// The note reads only the document's "compatibility" member; the dossier it
// ends with reads the verdict object, which falls back to the document.
void compatibility_section(std::vector<std::string>& lines, const MachineScan& scan,
                           const CompatibilityVerdict& note, const CompatibilityVerdict& dossier,
                           std::string_view service_origin) {
    // Written before any member is looked at, so a document with nothing usable still gets its
    // heading.
    append_lines(lines, {"## Compatibilite Kelvanor", ""});
    // Tests that a score is present, so a score of 0 is printed as "0/100"; without one the line
    // is left out.
    if (const auto score = note.score ? note.score : note.score_score)
        lines.push_back("- Score: " + std::to_string(*score) + "/100");
    // The first text present wins and the loop stops, so there is at most one verdict line. With
    // only a score label such as "Tres bien", that label is the verdict.
    for (const auto* verdict :
         {&note.summary, &note.verdict, &note.score_summary, &note.score_label}) {
        if (*verdict) {
            lines.push_back("- Verdict: " + **verdict);
            break;
        }
    }
    // A list that is present but empty still opens the heading; only when all three are absent is
    // it skipped.
    if (note.model_recommendations.items || note.compatible.items || note.models.items) {
        append_lines(lines, {"", "### Modeles conseilles"});
        const auto advised =
            first_array_list({&note.model_recommendations, &note.compatible, &note.models});
        for (const VerdictModel& item : first_items(advised, 12))
            lines.push_back("- " + entry_name(item));
    }
    if (note.fresh.items) {
        append_lines(lines, {"", "### Nouveaux modeles du catalogue"});
        for (const VerdictModel& item : first_items(*note.fresh.items, 8)) {
            // The separators stay when params and label are both missing: "Mistral Small" alone
            // gives "- Mistral Small  - ".
            const auto& label = item.label ? item.label : item.status;
            lines.push_back("- " + entry_name(item) + " " + item.params.value_or("") + " - " +
                            label.value_or(""));
        }
    }
    if (note.blocked_next.items) {
        append_lines(lines, {"", "### Prochains paliers bloques"});
        for (const VerdictModel& item : first_items(*note.blocked_next.items, 8)) {
            // Without a VRAM figure the line is the name alone; with 40 it ends in " - 40 Go VRAM
            // Q4".
            const auto& vram = item.vram_q4;
            lines.push_back("- " + entry_name(item) +
                            (vram ? " - " + std::to_string(*vram) + " Go VRAM Q4" : ""));
        }
    }
    if (note.upgrades.items) {
        append_lines(lines, {"", "### Upgrades recommandes"});
        for (const VerdictUpgrade& item : first_items(*note.upgrades.items, 8)) {
            // An upgrade is either a ready text, printed as one bullet, or a structured entry that
            // may take several lines.
            if (item.text)
                lines.push_back("- " + *item.text);
            else
                append_lines(lines, upgrade_lines(item, "-", service_origin));
        }
    }
    // The dossier comes as one string with its own line breaks and title, and is added as a single
    // entry.
    append_lines(lines, {"", "## Dossier de configuration Kelvanor", "",
                         configuration_dossier_markdown(dossier, scan, service_origin), ""});
}

} // namespace

// A JSON null gives the same note as no document at all: the section is left out.
std::string generate_sarvolen(const MachineScan& scan, const std::optional<json>& compatibility,
                              std::string_view service_origin) {
    return generate_sarvolen_from_verdict(scan, read_compatibility_document(compatibility),
                                          service_origin);
}

std::string
generate_sarvolen_from_verdict(const MachineScan& scan,
                               const std::optional<CompatibilityDocument>& compatibility,
                               std::string_view service_origin) {
    // An unknown core count or RAM size prints as 0, while unknown names print a word.
    std::vector<std::string> lines{"# Machine IA locale",
                                   "",
                                   "- Nom: " + scan.name,
                                   "- OS: " + scan.os_name.value_or("inconnu") + " " +
                                       scan.os_version.value_or(""),
                                   "- CPU: " + scan.cpu_name.value_or("inconnu") + " (" +
                                       std::to_string(scan.cpu_cores.value_or(0)) + " coeurs)",
                                   "- RAM: " + std::to_string(scan.ram_gb.value_or(0)) + " Go",
                                   "- GPU: " + scan.gpu_name.value_or("non detecte"),
                                   "- VRAM: " + vram_text(scan),
                                   ""};
    if (compatibility) {
        const CompatibilityVerdict& dossier = compatibility->verdict;
        // Without a nested "compatibility" member the verdict was read from the document itself.
        // The note's own part then gets an empty verdict and prints just its headings, while the
        // dossier still uses what was found.
        const CompatibilityVerdict note = compatibility->nested ? dossier : CompatibilityVerdict{};
        compatibility_section(lines, scan, note, dossier, service_origin);
    }
    append_lines(lines, {"## Modeles installes", ""});
    // The size is rounded to one decimal: 4.68 prints as "4.7 Go". A model of unknown size shows
    // its name alone.
    for (const auto& model : scan.installed_models)
        lines.push_back("- " + model.model_name +
                        (model.size_gb ? " - " + one_decimal_text(*model.size_gb) + " Go" : ""));
    if (scan.installed_models.empty())
        lines.push_back("- Aucun modele Ollama detecte.");
    append_lines(lines, {"", "## Notes", "",
                         "- Objectif: garder cette machine a jour avec les nouveaux modeles locaux "
                         "valides par Kelvanor.",
                         "- Usage conseille: Obsidian, Sarvolen, Ollama, tests Hermes/Qwen/Mistral "
                         "selon VRAM disponible."});
    return join_lines(lines);
}

} // namespace kelvanor
