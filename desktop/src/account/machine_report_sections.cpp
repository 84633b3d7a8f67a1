#include "account/machine_report_sections.hpp"

#include "account/model_family.hpp"
#include "account/report_values.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>

namespace kelvanor {

namespace {

std::string ram_number(const MachineScan& scan) {
    return std::to_string(scan.ram_gb.value_or(0));
}

std::vector<json> first_items(std::vector<json> items, std::size_t count) {
    if (items.size() > count)
        items.resize(count);
    return items;
}

std::vector<json> blocked_entries(const json& verdict) {
    return first_present_list(verdict, {"blocked_next", "blocked"});
}

std::vector<json> new_entries(const json& verdict) {
    return first_present_list(verdict, {"new", "new_models"});
}

std::string report_score_text(const json& verdict) {
    auto score = signed_integer(find_json_pointer(verdict, "/score"));
    if (!score)
        score = signed_integer(find_json_pointer(verdict, "/score/score"));
    if (!score)
        score = signed_integer(find_json_pointer(verdict, "/compatibility_score"));
    return score ? std::to_string(*score) + "/100" : "non calcule";
}

std::string runtime_text(const MachineScan& scan) {
    for (auto [key, label] :
         {std::pair{"ollama", "Ollama Windows ("}, std::pair{"ollama_wsl", "Ollama WSL ("}}) {
        const json* runtime = find_json_pointer(scan.runtimes, std::string("/") + key);
        if (!runtime)
            continue;
        const json* installed = find_json_pointer(*runtime, "/installed");
        if (!installed || !installed->is_boolean() || !installed->get<bool>())
            continue;
        const auto* version = find_json_member_text(*runtime, "version");
        return label + (version && !version->empty() ? *version : std::string("detecte")) + ")";
    }
    return "non detecte";
}

} // namespace

std::string configuration_dossier_markdown(const json& verdict, const MachineScan& scan,
                                           std::string_view service_origin) {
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
    const json* upgrades = find_json_pointer(verdict, "/upgrades");
    std::vector<json> items;
    if (upgrades && upgrades->is_array())
        items = first_items(upgrades->get<std::vector<json>>(), 6);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string number = std::to_string(i + 1) + ".";
        if (items[i].is_string())
            lines.push_back(number + " " + items[i].get<std::string>());
        else
            append_lines(lines, upgrade_lines(items[i], number, service_origin));
    }
    if (items.empty())
        lines.push_back(
            "1. Aucun achat prioritaire calcule. Garde la machine actuelle et mesure les "
            "performances.");
    append_lines(lines, {"", "## Guides et alternatives", ""});
    const json* guides = find_json_pointer(verdict, "/buying_guides");
    std::vector<json> guide_items;
    if (guides && guides->is_array())
        guide_items = first_items(guides->get<std::vector<json>>(), 8);
    for (const json& guide : guide_items) {
        std::string url = origin + "/materiel";
        if (const auto* given = find_json_member_text(guide, "url"))
            url = given->starts_with('/') ? origin + *given : *given;
        lines.push_back("- " + json_text_or(guide, "/title", "Guide Kelvanor") + ": " + url);
    }
    if (guide_items.empty())
        lines.push_back("- " + origin + "/materiel");
    append_lines(lines,
                 {"", "## Verification avant achat", "", "- Relancer le scan apres upgrade.",
                  "- Verifier la VRAM effective, l'alimentation et la place dans le boitier.",
                  "- Lancer un benchmark Ollama avant de conclure.",
                  "- Eviter les GPU 8 Go pour un usage LLM local confortable."});
    return join_lines(lines);
}

std::string local_ai_report_markdown(const MachineScan& scan, const json& verdict,
                                     const std::optional<json>& benchmark,
                                     std::string_view service_origin) {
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
    for (const json& entry : models) {
        lines.push_back("- **" + model_label(entry) + "**: " + model_reason(entry));
        if (const auto* tag = find_json_member_text(entry, "ollama"))
            lines.push_back("  - Commande: `" + prefix + " run " + *tag + "`");
    }
    if (models.empty())
        lines.push_back("- Aucun modele compatible exporte par le diagnostic actuel.");
    append_lines(lines, {"", "## Preuve locale", ""});
    if (benchmark) {
        const json* rate = find_json_pointer(*benchmark, "/estimated_tokens_per_second");
        const json* elapsed = find_json_pointer(*benchmark, "/elapsed_ms");
        lines.push_back("- Benchmark: " + json_text_or(*benchmark, "/model", "modele"));
        lines.push_back("- Debit estime: " +
                        (rate && rate->is_number() ? json_value_text(*rate) : std::string("0")) +
                        " tok/s");
        lines.push_back("- Temps de reponse: " + non_negative_integer_text(elapsed) + " ms");
    } else {
        lines.push_back("- Aucun benchmark local lance.");
    }
    append_lines(lines, {"", "## A surveiller", ""});
    const auto blocked = first_items(blocked_entries(verdict), 5);
    for (const json& entry : blocked)
        lines.push_back("- Palier proche: " + model_label(entry));
    if (blocked.empty())
        lines.push_back("- Aucun palier proche bloque dans le diagnostic actuel.");
    append_lines(lines, {"", "## Upgrade utile", ""});
    const auto upgrades = first_items(
        first_present_list(verdict, {"upgrades", "recommended_upgrades", "shopping_list"}), 3);
    for (const json& item : upgrades) {
        if (item.is_string())
            lines.push_back("- " + item.get<std::string>());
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

std::string model_cards_markdown(const MachineScan& scan, const json& verdict) {
    const std::string prefix = ollama_command_prefix(scan);
    std::vector<std::string> lines{"# Fiches modeles locaux", "",
                                   "- Machine: " + scan.name + " - " + vram_text(scan) +
                                       " VRAM - " + ram_number(scan) + " Go RAM",
                                   ""};
    const auto models = first_items(compatible_model_entries(verdict), 20);
    if (models.empty())
        lines.push_back("Aucun modele compatible exporte par ce diagnostic.");
    for (const json& entry : models) {
        const std::string label = model_label(entry);
        const auto* tag = find_json_member_text(entry, "ollama");
        const auto& family = model_family_profile(label, tag ? *tag : std::string());
        append_lines(lines, {"## " + label, "", "- Famille: " + std::string(family.family),
                             "- Force: " + std::string(family.strength),
                             "- Adapte a: " + std::string(family.fit),
                             "- Limite: " + std::string(family.limit),
                             "- Raison diagnostic: " + model_reason(entry)});
        if (tag && !tag->empty())
            lines.push_back("- Commande: `" + prefix + " run " + *tag + "`");
        lines.push_back("");
    }
    return join_lines(lines);
}

std::string catalogues_markdown(const json& verdict) {
    const auto fresh = new_entries(verdict);
    std::vector<std::string> lines{
        "# Catalogues Kelvanor",
        "",
        "- Catalogue modeles: " + json_text_or(verdict, "/catalog_version", "non communique"),
        "- Catalogue upgrades: " +
            json_text_or(verdict, "/upgrade_catalog_version", "non communique"),
        "- Modeles compatibles affiches: " +
            std::to_string(compatible_model_entries(verdict).size()),
        "- Paliers proches bloques: " + std::to_string(blocked_entries(verdict).size()),
        "- Nouveaux modeles utiles: " + std::to_string(fresh.size()),
        "",
        "## Nouveaux modeles",
        ""};
    const auto listed = first_items(fresh, 10);
    for (const json& entry : listed)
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
