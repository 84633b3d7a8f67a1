/*
 * Turns already gathered facts about an agent runtime into a report with French user-facing text,
 * then into ordered JSON. When a runtime was found, the facts become check rows, the rows decide
 * the overall status, and the status picks the headline, so those steps have to run in that order.
 * When none was found, a second builder fills the same report type with fixed values and does not
 * derive its status from rows. The JSON writer accepts either report. The functions here keep no
 * state between calls and run no commands or network requests themselves; they work from what the
 * caller passes in.
 */
#include "agents/doctor_report.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// Labels the JSON layout built in doctor_report_json, so the key names and nesting there belong
// together with this value.
constexpr const char* kSchema = "kelvanor.agent_runtime_doctor.v1";
constexpr const char* kTitle = "Agent Runtime Doctor";
constexpr const char* kRuntimeName = "Hermes Agent";
constexpr const char* kSource = "hermes_official_cli_bounded";
constexpr const char* kSeparator = " \u00B7 ";

// Returns a std::string so that a literal can be joined to it with +, as the sentences below do.
std::string database() {
    return std::string(kAuditDatabaseName);
}

// Any place other than wsl reads as "native". The word is used both inside the runtime sentence
// and as the report's environment value, so changing it alters the JSON as well as the text.
std::string place_word(HermesPlace place) {
    return place == HermesPlace::wsl ? "wsl" : "native";
}

DoctorCheckRow doctor_check_row(std::string key, std::string level, std::string label,
                                std::string detail) {
    // The braces fill the row by position, and all four values are strings. Swapping two of them,
    // or reordering the matching members, would still compile and would put a level where a label
    // belongs.
    return {std::move(key), std::move(level), std::move(label), std::move(detail)};
}

// Maps the authentication state to a row. Two states give "ok"; "not_logged_in" and any
// unrecognised value give "warn", so an unknown state is enough to move the whole report to
// "attention".
DoctorCheckRow authentication_row(const std::string& state) {
    const char* label = "Authentification";
    if (state == "not_required") {
        return doctor_check_row(
            "authentication", "ok", label,
            "Le fournisseur local loopback ne demande pas d'authentification cloud.");
    }
    if (state == "logged_in") {
        return doctor_check_row("authentication", "ok", label,
                                "Le fournisseur OAuth annonce une session active.");
    }
    if (state == "not_logged_in") {
        return doctor_check_row(
            "authentication", "warn", label,
            "Le fournisseur est configuré mais aucune session active n'est attestée.");
    }
    // Fallback for states not matched above, an empty string included. It differs from
    // "not_logged_in" in wording, not in level.
    return doctor_check_row("authentication", "warn", label,
                            "L'état d'authentification n'est pas attesté sans lire de credential.");
}

// The compatibility code alone decides the level; the effort is used just for wording.
// "incompatible_known" is the one code that warns, while an unrecognised code ends in the last
// return with "ok" and a text saying that compatibility was not tested.
DoctorCheckRow reasoning_row(const DoctorFacts& facts) {
    const char* label = "Mode de raisonnement";
    const std::string effort = facts.reasoning_effort.value_or("");
    const std::string& code = facts.reasoning_compatibility;
    if (code == "incompatible_known") {
        return doctor_check_row("reasoning", "warn", label,
                                "Le mode " + effort +
                                    " est incompatible avec Hermes 3 local ; utiliser `none`.");
    }
    if (code == "disabled_compatible") {
        return doctor_check_row(
            "reasoning", "ok", label,
            "Le raisonnement natif est désactivé, compatible avec les modèles locaux sans "
            "thinking.");
    }
    if (code == "provider_managed") {
        return doctor_check_row(
            "reasoning", "ok", label,
            "Le fournisseur gère le raisonnement ; aucun appel modèle n'a été lancé pour le "
            "tester.");
    }
    return doctor_check_row("reasoning", "ok", label,
                            "Mode " + effort +
                                " configuré, compatibilité non testée sans appel modèle.");
}

DoctorCheckRow security_row(const SecurityAudit& audit) {
    // Counts take priority over the status: one critical or high finding gives "warn" whatever the
    // status says. Without those, "clear" gives "ok" and everything else "info". For example,
    // status "findings" with three moderate entries and no critical or high ones gives "info",
    // which leaves the overall status unaffected.
    const std::string level = audit.critical > 0 || audit.high > 0 ? "warn"
                              : audit.status == "clear"            ? "ok"
                                                                   : "info";
    // The sentence is chosen from the status alone, independently of the level above.
    std::string detail;
    if (audit.status == "clear") {
        detail = database() + " ne signale aucun avis connu dans le périmètre vérifié.";
    } else if (audit.status == "findings") {
        // With findings 4, critical 1, high 2 and moderate 1 this reads "4 avis : 1 critique(s), 2
        // élevé(s), 1 modéré(s)." The low and unknown counts are not spelled out here, so the
        // listed numbers can add up to less than the total; the JSON carries them all.
        detail = std::to_string(audit.findings) + " avis : " + std::to_string(audit.critical) +
                 " critique(s), " + std::to_string(audit.high) + " élevé(s), " +
                 std::to_string(audit.moderate) + " modéré(s).";
    } else if (audit.status == "timeout") {
        detail = "La vérification " + database() + " a dépassé le délai borné.";
    } else if (audit.status == "not_run_network_consent_required") {
        detail = "Non vérifié : la requête " + database() + " reste désactivée.";
    } else {
        // Catches every remaining status, so a newly introduced one is shown as an unusable result
        // until it gets its own branch.
        detail = "La vérification " + database() + " n'a pas produit de résultat exploitable.";
    }
    return doctor_check_row("security", level, "Dépendances", std::move(detail));
}

// The placeholder replaces an absent value, not an empty one: an optional holding "" yields an
// empty string. The same applies to provider_text.
std::string model_text(const std::optional<std::string>& model) {
    return model.value_or("modèle non attesté");
}
std::string provider_text(const std::optional<std::string>& provider) {
    return provider.value_or("fournisseur non attesté");
}

ordered_json optional_text(const std::optional<std::string>& value) {
    // Both branches are wrapped in ordered_json because the conditional operator needs a common
    // type. An absent value becomes an explicit null, so the key stays in the output.
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

// Always produces eight rows in a fixed order, which the JSON array keeps. The levels are "ok",
// "info", "warn" and "bad"; doctor_status compares these exact strings, so a new level has no
// effect on the status until it is added there.
std::vector<DoctorCheckRow> doctor_checks(const DoctorFacts& facts) {
    std::vector<DoctorCheckRow> rows;
    rows.push_back(doctor_check_row("runtime", "ok", "Runtime agentique",
                                    "Hermes Agent " + facts.version + " détecté en " +
                                        place_word(facts.place) + "."));
    // The one row that can be "bad": any value other than "ready" counts as a failed control
    // channel.
    rows.push_back(
        facts.acp == "ready"
            ? doctor_check_row("acp", "ok", "Contrôle ACP", "Le protocole agent complet répond.")
            : doctor_check_row(
                  "acp", "bad", "Contrôle ACP",
                  "ACP n'est pas prêt ; Pallivar doit rester sur la consultation one-shot."));
    // Both the model and the provider must be present for "ok". If just one is missing, the row
    // warns and the sentence shows the placeholder for that half.
    rows.push_back(doctor_check_row(
        "provider", facts.model && facts.provider ? "ok" : "warn", "Modèle et fournisseur",
        model_text(facts.model) + " via " + provider_text(facts.provider) + " (" +
            facts.provider_class + ")."));
    rows.push_back(authentication_row(facts.authentication));
    rows.push_back(reasoning_row(facts));
    // An inactive gateway is "info" rather than "warn", so it does not keep the report from being
    // "ready". The missing dedicated profile below is treated the same way.
    rows.push_back(
        facts.gateway == "running"
            ? doctor_check_row("gateway", "ok", "Gateway",
                               "Le service de messagerie Hermes est actif.")
            : doctor_check_row("gateway", "info", "Gateway",
                               "Le gateway n'est pas actif ou n'a pas pu être attesté."));
    rows.push_back(facts.profiles.pallivar
                       ? doctor_check_row("profiles", "ok", "Isolation Pallivar",
                                          "Un profil Pallivar dédié est disponible.")
                       : doctor_check_row("profiles", "info", "Isolation Pallivar",
                                          "Aucun profil Pallivar dédié détecté ; le profil global "
                                          "ne doit pas être réutilisé pour les missions projet."));
    rows.push_back(security_row(facts.security));
    return rows;
}

// One "warn" or "bad" row is enough for "attention"; "info" rows are ignored. An empty list gives
// "ready", because any_of is false on an empty range.
std::string doctor_status(const std::vector<DoctorCheckRow>& checks) {
    const bool attention = std::any_of(checks.begin(), checks.end(), [](const auto& row) {
        return row.level == "warn" || row.level == "bad";
    });
    return attention ? "attention" : "ready";
}

AgentRuntimeDoctorReport found_runtime_report(const DoctorFacts& facts) {
    AgentRuntimeDoctorReport report;
    // The checks come first because the status is computed from them, and the headline in turn
    // from the status.
    report.checks = doctor_checks(facts);
    report.status = doctor_status(report.checks);
    report.headline =
        report.status == "ready"
            ? "Hermes Agent est prêt pour une intégration bornée."
            : "Hermes Agent est détecté, avec des points à corriger avant les actions projet.";
    // The chain begins with a std::string, which makes the later + operations on plain literals
    // valid. With model "m", provider "p", ACP "ready" and 5 enabled toolsets the result is "m · p
    // · ACP ready · 5 outil(s) activé(s)".
    report.summary = model_text(facts.model) + kSeparator + provider_text(facts.provider) +
                     kSeparator + "ACP " + facts.acp + kSeparator +
                     std::to_string(facts.toolsets.enabled) + " outil(s) activé(s)";
    report.observed_at_ms = facts.observed_at_ms;
    report.installed = true;
    report.version = facts.version;
    report.environment = place_word(facts.place);
    report.provider = facts.provider;
    report.provider_class = facts.provider_class;
    report.model = facts.model;
    report.authentication = facts.authentication;
    report.reasoning_effort = facts.reasoning_effort;
    report.reasoning_compatibility = facts.reasoning_compatibility;
    report.acp = facts.acp;
    report.gateway = facts.gateway;
    report.toolsets = facts.toolsets;
    report.profiles = facts.profiles;
    report.kanban = facts.kanban;
    report.security = facts.security;
    report.commands_executed = facts.commands_executed;
    // The audit was allowed to reach the network in this run, also when it
    // then failed to start: the consent is what is reported.
    report.network_request_made = facts.network_allowed;
    // The last entry depends on the same flag as network_request_made, so the sentence and the
    // JSON field agree with each other.
    report.limits = {
        "Aucun modèle n'a été appelé et aucune mission n'a été lancée.",
        "Aucun contenu de session, mémoire, projet ou credential n'a été lu.",
        facts.network_allowed
            ? "La vérification de dépendances a interrogé " + database() +
                  " avec les noms et versions des paquets installés."
            : "La vérification " + database() + " n'a pas été lancée sans consentement réseau.",
    };
    return report;
}

AgentRuntimeDoctorReport not_detected_report(std::uint64_t observed_at_ms,
                                             std::uint64_t commands_executed) {
    AgentRuntimeDoctorReport report;
    // Set by hand because doctor_status would return "ready" for the single "info" row below.
    report.status = "not_detected";
    report.headline = "Hermes Agent n'a pas été détecté.";
    report.summary = "Le modèle Hermes et Hermes Agent sont deux composants distincts.";
    report.observed_at_ms = observed_at_ms;
    // The string fields get explicit words such as "not_detected" or "not_inspected", so a reader
    // of the JSON can tell a skipped inspection from an empty result. Version, provider, model and
    // reasoning effort are not assigned here; optionals that are empty come out as null.
    report.environment = "not_detected";
    report.provider_class = "unknown";
    report.authentication = "not_inspected";
    report.reasoning_compatibility = "not_inspected";
    report.acp = "not_detected";
    report.gateway = "not_detected";
    report.security.status = "not_run";
    report.checks = {
        doctor_check_row("runtime", "info", "Runtime agentique",
                         "Aucune commande Hermes Agent disponible en natif ou dans WSL.")};
    report.commands_executed = commands_executed;
    report.limits = {
        "Aucune installation ou mise à jour n'a été lancée.",
        "La présence d'un modèle `hermes3` dans Ollama ne prouve pas l'installation de Hermes "
        "Agent.",
    };
    return report;
}

// Builds one object per section and then moves them into the root. ordered_json keeps insertion
// order, so the order of the assignments is the order of keys in the output.
ordered_json doctor_report_json(const AgentRuntimeDoctorReport& r) {
    ordered_json runtime = ordered_json::object();
    runtime["installed"] = r.installed;
    runtime["name"] = kRuntimeName;
    runtime["version"] = optional_text(r.version);
    runtime["environment"] = r.environment;
    // A constant, not a report value; model_called below is written the same way.
    runtime["installation_path_exposed"] = false;

    ordered_json model = ordered_json::object();
    model["provider"] = optional_text(r.provider);
    model["provider_class"] = r.provider_class;
    model["model"] = optional_text(r.model);
    model["authentication"] = r.authentication;
    model["reasoning_effort"] = optional_text(r.reasoning_effort);
    model["reasoning_compatibility"] = r.reasoning_compatibility;
    model["model_called"] = false;

    ordered_json control = ordered_json::object();
    control["acp"] = r.acp;
    control["gateway"] = r.gateway;
    control["enabled_toolsets"] = r.toolsets.enabled;
    control["disabled_toolsets"] = r.toolsets.disabled;

    ordered_json operations = ordered_json::object();
    operations["profile_count"] = r.profiles.count;
    operations["pallivar_profile_available"] = r.profiles.pallivar;
    operations["kanban_total"] = r.kanban.total;
    operations["kanban_ready"] = r.kanban.ready;
    operations["kanban_running"] = r.kanban.running;
    operations["kanban_blocked"] = r.kanban.blocked;

    ordered_json security = ordered_json::object();
    security["status"] = r.security.status;
    security["network_check_requested"] = r.security.network_check_requested;
    security["findings"] = r.security.findings;
    security["critical"] = r.security.critical;
    security["high"] = r.security.high;
    security["moderate"] = r.security.moderate;
    security["low"] = r.security.low;
    security["unknown"] = r.security.unknown;

    // Starting from an explicit array makes a report without rows serialize as [] instead of null.
    ordered_json checks = ordered_json::array();
    for (const auto& row : r.checks) {
        ordered_json item = ordered_json::object();
        item["key"] = row.key;
        item["level"] = row.level;
        item["label"] = row.label;
        item["detail"] = row.detail;
        checks.push_back(std::move(item));
    }

    ordered_json evidence = ordered_json::object();
    evidence["source"] = kSource;
    evidence["commands_executed"] = r.commands_executed;
    evidence["network_request_made"] = r.network_request_made;
    // These flags are fixed to false here and do not come from the report, unlike the two evidence
    // values above them.
    for (const char* flag : {"raw_output_persisted", "config_file_read_directly",
                             "credentials_read", "session_content_read", "memory_content_read",
                             "project_files_read", "personal_paths_exposed"}) {
        evidence[flag] = false;
    }

    ordered_json out = ordered_json::object();
    out["schema_version"] = kSchema;
    out["status"] = r.status;
    out["title"] = kTitle;
    out["headline"] = r.headline;
    out["summary"] = r.summary;
    out["observed_at_ms"] = r.observed_at_ms;
    // The section objects are moved to avoid copying them and must not be read after this point.
    out["runtime"] = std::move(runtime);
    out["model"] = std::move(model);
    out["control"] = std::move(control);
    out["operations"] = std::move(operations);
    out["security"] = std::move(security);
    out["checks"] = std::move(checks);
    out["evidence"] = std::move(evidence);
    out["limits"] = r.limits;
    return out;
}

} // namespace kelvanor
