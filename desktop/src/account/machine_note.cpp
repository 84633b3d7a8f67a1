#include "account/machine_note.hpp"

#include "account/machine_report_sections.hpp"
#include "account/report_values.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

namespace {

const json* first_of(const json& document, std::initializer_list<std::string_view> pointers,
                     bool (json::*is_kind)() const noexcept) {
    for (std::string_view pointer : pointers) {
        const json* value = find_json_pointer(document, pointer);
        if (value && (value->*is_kind)())
            return value;
    }
    return nullptr;
}

std::string entry_name(const json& item) {
    if (const auto* name = find_json_member_text(item, "name"))
        return *name;
    if (const auto* model = find_json_member_text(item, "model"))
        return *model;
    return "modele";
}

std::vector<json> first_items(const json& array, std::size_t count) {
    std::vector<json> items;
    for (const json& item : array) {
        if (items.size() == count)
            break;
        items.push_back(item);
    }
    return items;
}

void compatibility_section(std::vector<std::string>& lines, const MachineScan& scan,
                           const json& document, std::string_view service_origin) {
    append_lines(lines, {"## Compatibilite Kelvanor", ""});
    auto score = signed_integer(find_json_pointer(document, "/compatibility/score"));
    if (!score)
        score = signed_integer(find_json_pointer(document, "/compatibility/score/score"));
    if (score)
        lines.push_back("- Score: " + std::to_string(*score) + "/100");
    if (const json* verdict =
            first_of(document,
                     {"/compatibility/summary", "/compatibility/verdict",
                      "/compatibility/score/summary", "/compatibility/score/label"},
                     &json::is_string))
        lines.push_back("- Verdict: " + verdict->get<std::string>());
    if (const json* advised = first_of(document,
                                       {"/compatibility/model_recommendations",
                                        "/compatibility/compatible", "/compatibility/models"},
                                       &json::is_array)) {
        append_lines(lines, {"", "### Modeles conseilles"});
        for (const json& item : first_items(*advised, 12))
            lines.push_back("- " + entry_name(item));
    }
    if (const json* fresh = first_of(document, {"/compatibility/new"}, &json::is_array)) {
        append_lines(lines, {"", "### Nouveaux modeles du catalogue"});
        for (const json& item : first_items(*fresh, 8)) {
            const auto* params = find_json_member_text(item, "params");
            const auto* label = find_json_member_text(item, "label");
            if (!label)
                label = find_json_member_text(item, "status");
            lines.push_back("- " + entry_name(item) + " " + (params ? *params : "") + " - " +
                            (label ? *label : ""));
        }
    }
    if (const json* blocked =
            first_of(document, {"/compatibility/blocked_next"}, &json::is_array)) {
        append_lines(lines, {"", "### Prochains paliers bloques"});
        for (const json& item : first_items(*blocked, 8)) {
            const auto vram = signed_integer(find_json_pointer(item, "/vram_q4"));
            lines.push_back("- " + entry_name(item) +
                            (vram ? " - " + std::to_string(*vram) + " Go VRAM Q4" : ""));
        }
    }
    if (const json* upgrades = first_of(document, {"/compatibility/upgrades"}, &json::is_array)) {
        append_lines(lines, {"", "### Upgrades recommandes"});
        for (const json& item : first_items(*upgrades, 8)) {
            if (item.is_string())
                lines.push_back("- " + item.get<std::string>());
            else
                append_lines(lines, upgrade_lines(item, "-", service_origin));
        }
    }
    append_lines(lines,
                 {"", "## Dossier de configuration Kelvanor", "",
                  configuration_dossier_markdown(verdict_object(document), scan, service_origin),
                  ""});
}

} // namespace

std::string generate_sarvolen(const MachineScan& scan, const std::optional<json>& compatibility,
                              std::string_view service_origin) {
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
    if (compatibility && !compatibility->is_null())
        compatibility_section(lines, scan, *compatibility, service_origin);
    append_lines(lines, {"## Modeles installes", ""});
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
