/*
 * Turns a machine scan and a compatibility verdict into four markdown texts: the buying dossier,
 * the local AI report, the model cards and the catalogue summary. Each function collects lines,
 * cuts its lists to a fixed length, puts a set sentence where a list is empty and joins the lines
 * at the end. The small helpers at the top settle which of several verdict members supplies a list
 * or a score, so the texts that share them agree. Nothing is stored between calls.
 */
#include "account/machine_report_sections.hpp"

#include "account/model_family.hpp"
#include "account/report_values.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>

namespace kelvanor {

namespace {

// An unknown RAM size prints as 0.
std::string ram_number(const MachineScan& scan) {
    return std::to_string(scan.ram_gb.value_or(0));
}

// Used by both the report, which shows five entries, and the catalogue, which prints the full
// count; a change here alters both.
std::vector<VerdictModel> blocked_entries(const CompatibilityVerdict& verdict) {
    return first_present_list({&verdict.blocked_next, &verdict.blocked});
}

std::vector<VerdictModel> new_entries(const CompatibilityVerdict& verdict) {
    return first_present_list({&verdict.fresh, &verdict.new_models});
}

std::string report_score_text(const CompatibilityVerdict& verdict) {
    // Three places can hold the score and the first one present wins. Presence is what counts, so
    // a score of 0 prints "0/100" and does not fall through to the next.
    const auto score = verdict.score         ? verdict.score
                       : verdict.score_score ? verdict.score_score
                                             : verdict.compatibility_score;
    return score ? std::to_string(*score) + "/100" : "non calcule";
}

std::string runtime_text(const MachineScan& scan) {
    // The order decides: when both runtimes are installed, only the Windows one is named. The
    // labels end in an open parenthesis that the return closes, so version 0.5 gives "Ollama
    // Windows (0.5)" and a missing or empty version gives "Ollama Windows (detecte)".
    for (auto [key, label] :
         {std::pair{"ollama", "Ollama Windows ("}, std::pair{"ollama_wsl", "Ollama WSL ("}}) {
        const json* runtime = installed_runtime(scan, key);
        if (!runtime)
            continue;
        const auto* version = find_json_member_text(*runtime, "version");
        return label + (version && !version->empty() ? *version : std::string("detecte")) + ")";
    }
    return "non detecte";
}

} // namespace

std::string configuration_dossier_markdown(const CompatibilityVerdict& verdict,
                                           const MachineScan& scan,
                                           std::string_view service_origin) {
    // A std::string copy, because the view cannot be joined to other text with +.
    const std::string origin(service_origin);
    std::vector<std::string> lines{"# Dossier de configuration Kelvanor",
                                   "",
                                   "- Machine: " + scan.name,
                                   "- GPU actuel: " + scan.gpu_name.value_or("non detecte"),
                                   "- VRAM actuelle: " + vram_text(scan),
                                   "- RAM actuelle: " + ram_number(scan) + " Go",
                                   "",
                                   "## Achats prioritaires",
                                   ""};
    // A missing list becomes an empty one, so a single test below covers both cases.
    const auto items =
        first_items(verdict.upgrades.items.value_or(std::vector<VerdictUpgrade>{}), 6);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The number follows the entry's position, whichever form the entry has: the first is "1."
        // and a structured entry gets the same number through upgrade_lines.
        const std::string number = std::to_string(i + 1) + ".";
        if (items[i].text)
            lines.push_back(number + " " + *items[i].text);
        else
            append_lines(lines, upgrade_lines(items[i], number, service_origin));
    }
    if (items.empty())
        lines.push_back(
            "1. Aucun achat prioritaire calcule. Garde la machine actuelle et mesure les "
            "performances.");
    append_lines(lines, {"", "## Guides et alternatives", ""});
    const auto guide_items =
        first_items(verdict.buying_guides.items.value_or(std::vector<VerdictGuide>{}), 8);
    for (const VerdictGuide& guide : guide_items) {
        // A guide without a link points to the hardware page. A link that starts with "/" belongs
        // to the site and gets the origin in front; anything else is printed as given.
        std::string url = origin + "/materiel";
        if (const auto& given = guide.url)
            url = given->starts_with('/') ? origin + *given : *given;
        lines.push_back("- " + guide.title.value_or("Guide Kelvanor") + ": " + url);
    }
    // Keeps the section from being empty by giving the hardware page alone.
    if (guide_items.empty())
        lines.push_back("- " + origin + "/materiel");
    // No blank line closes the text; the machine note, which embeds it, adds its own.
    append_lines(lines,
                 {"", "## Verification avant achat", "", "- Relancer le scan apres upgrade.",
                  "- Verifier la VRAM effective, l'alimentation et la place dans le boitier.",
                  "- Lancer un benchmark Ollama avant de conclure.",
                  "- Eviter les GPU 8 Go pour un usage LLM local confortable."});
    return join_lines(lines);
}

std::string local_ai_report_markdown(const MachineScan& scan, const CompatibilityVerdict& verdict,
                                     const std::optional<LocalBenchmarkRecord>& benchmark,
                                     std::string_view service_origin) {
    // Worked out once from the scan, so the commands in the report all start the same way.
    const std::string prefix = ollama_command_prefix(scan);
    std::vector<std::string> lines{
        "# Rapport IA locale Kelvanor",
        "",
        "## Verdict",
        "",
        "**" + scan.name + "** avec " + ram_number(scan) + " Go RAM, " + vram_text(scan) + " et " +
            scan.gpu_name.value_or("GPU non detecte") + ".",
        "- Score Kelvanor: " + report_score_text(verdict),
        "- Ollama: " + runtime_text(scan),
        "- Modeles installes: " + std::to_string(scan.installed_models.size()),
        "",
        "## Modeles conseilles",
        ""};
    const auto models = first_items(compatible_model_entries(verdict), 6);
    for (const VerdictModel& entry : models) {
        lines.push_back("- **" + model_label(entry) + "**: " + model_reason(entry));
        // The two leading spaces nest the command under its model's bullet.
        if (entry.ollama)
            lines.push_back("  - Commande: `" + prefix + " run " + *entry.ollama + "`");
    }
    if (models.empty())
        lines.push_back("- Aucun modele compatible exporte par le diagnostic actuel.");
    append_lines(lines, {"", "## Preuve locale", ""});
    // Two levels of absence: no record at all prints one sentence, while a record with missing
    // members prints all three lines with "modele", 0 tok/s and 0 ms.
    if (benchmark) {
        // The rate is still a JSON number here, so it goes through json_value_text instead of
        // std::to_string.
        const auto& rate = benchmark->tokens_per_second;
        lines.push_back("- Benchmark: " + benchmark->model.value_or("modele"));
        lines.push_back("- Debit estime: " + (rate ? json_value_text(*rate) : std::string("0")) +
                        " tok/s");
        lines.push_back("- Temps de reponse: " + std::to_string(benchmark->elapsed_ms.value_or(0)) +
                        " ms");
    } else {
        lines.push_back("- Aucun benchmark local lance.");
    }
    append_lines(lines, {"", "## A surveiller", ""});
    const auto blocked = first_items(blocked_entries(verdict), 5);
    for (const VerdictModel& entry : blocked)
        lines.push_back("- Palier proche: " + model_label(entry));
    if (blocked.empty())
        lines.push_back("- Aucun palier proche bloque dans le diagnostic actuel.");
    append_lines(lines, {"", "## Upgrade utile", ""});
    // The report accepts upgrades under three members, whereas the dossier above reads `upgrades`
    // alone, so the two can differ for one verdict. Three entries at most are shown.
    const auto upgrades =
        first_items(first_present_list(
                        {&verdict.upgrades, &verdict.recommended_upgrades, &verdict.shopping_list}),
                    3);
    for (const VerdictUpgrade& item : upgrades) {
        if (item.text)
            lines.push_back("- " + *item.text);
        else
            append_lines(lines, upgrade_lines(item, "-", service_origin));
    }
    if (upgrades.empty())
        lines.push_back("- Aucun achat prioritaire: mesurer davantage avant d'acheter.");
    append_lines(lines,
                 {"", "## Suite conseillee", "",
                  "- Lancer au moins deux benchmarks comparables dans l'Arena locale.",
                  "- Exporter le vault Obsidian si cette machine devient un vrai tarvelo IA.",
                  "- Synchroniser avec le compte Kelvanor pour creer un rapport partageable."});
    return join_lines(lines);
}

std::string model_cards_markdown(const MachineScan& scan, const CompatibilityVerdict& verdict) {
    const std::string prefix = ollama_command_prefix(scan);
    std::vector<std::string> lines{"# Fiches modeles locaux", "",
                                   "- Machine: " + scan.name + " - " + vram_text(scan) +
                                       " VRAM - " + ram_number(scan) + " Go RAM",
                                   ""};
    // The cards go up to 20 models where the report stops at 6, both from the same list, so the
    // report's models are the first cards.
    const auto models = first_items(compatible_model_entries(verdict), 20);
    if (models.empty())
        lines.push_back("Aucun modele compatible exporte par ce diagnostic.");
    for (const VerdictModel& entry : models) {
        const std::string label = model_label(entry);
        const auto& tag = entry.ollama;
        // The family is looked up from the label and the tag together; a missing tag is passed as
        // an empty string.
        const auto& family = model_family_profile(label, tag.value_or(""));
        append_lines(lines, {"## " + label, "", "- Famille: " + std::string(family.family),
                             "- Force: " + std::string(family.strength),
                             "- Adapte a: " + std::string(family.fit),
                             "- Limite: " + std::string(family.limit),
                             "- Raison diagnostic: " + model_reason(entry)});
        // An absent or empty tag leaves the line out, since the run command would name no model.
        if (tag && !tag->empty())
            lines.push_back("- Commande: `" + prefix + " run " + *tag + "`");
        // Separates this card from the next heading. After the last card it makes the text end in
        // a line break.
        lines.push_back("");
    }
    return join_lines(lines);
}

std::string catalogues_markdown(const CompatibilityVerdict& verdict) {
    // Kept whole for the count and cut only for the listing: with 14 new models the count says 14
    // and the list shows 10.
    const auto fresh = new_entries(verdict);
    // The two other counts are also taken before any cut made here, so they can exceed what the
    // report or the cards show.
    std::vector<std::string> lines{
        "# Catalogues Kelvanor",
        "",
        "- Catalogue modeles: " + verdict.catalog_version.value_or("non communique"),
        "- Catalogue upgrades: " + verdict.upgrade_catalog_version.value_or("non communique"),
        "- Modeles compatibles affiches: " +
            std::to_string(compatible_model_entries(verdict).size()),
        "- Paliers proches bloques: " + std::to_string(blocked_entries(verdict).size()),
        "- Nouveaux modeles utiles: " + std::to_string(fresh.size()),
        "",
        "## Nouveaux modeles",
        ""};
    const auto listed = first_items(fresh, 10);
    for (const VerdictModel& entry : listed)
        lines.push_back("- " + model_label(entry));
    if (listed.empty())
        lines.push_back("- Aucun nouveau modele compatible signale.");
    append_lines(lines,
                 {"", "## Principe", "",
                  "- Le site Kelvanor maintient les catalogues modeles/materiel.",
                  "- L'app relit le diagnostic serveur pour rester reactive sans nouvel exe.",
                  "- Les choix critiques restent bases sur RAM, VRAM, stockage et benchmarks "
                  "locaux."});
    return join_lines(lines);
}

} // namespace kelvanor
