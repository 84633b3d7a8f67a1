// @ts-check
// The agent runtime doctor's pure rules on the page: the status words, the
// normalised summary every view reads, the facts and check rows of the panel,
// the Markdown digest and the demo report. No DOM, no state.

import { list, record } from "../shell/values.js";
import { agentStateLabel, environmentLabel } from "../shell/confidence-text.js";

// The vulnerability database the audit asks, by the name the backend's
// texts use too.
export const AUDIT_DATABASE = "OSV";
export const DOCTOR_SCHEMA = "kelvanor.agent_runtime_doctor.v1";
export const DOCTOR_FAILED = "Diagnostic du runtime agentique impossible.";

const KNOWN_STATUSES = ["ready", "attention", "not_detected"];

export function agentRuntimeStatusLabel(status) {
  if (status === "ready") return "prêt";
  if (status === "attention") return "attention";
  if (status === "not_detected") return "non détecté";
  return "inconnu";
}

export function agentRuntimeBoxClass(status) {
  return `agent-runtime-doctor-box is-${KNOWN_STATUSES.includes(status) ? status : "unknown"}`;
}

const count = (value) => Number(value || 0);

function withCounts(source, names) {
  const out = { ...source };
  for (const name of names) out[name] = count(source[name]);
  return out;
}

// The report with a default wherever a value is missing, empty, false or
// zero, and the flags that no report may claim forced false. None without a
// schema.
export function agentRuntimeDoctorSummary(report) {
  const src = record(report);
  if (!src.schema_version) return null;
  const runtime = record(src.runtime);
  const model = record(src.model);
  const control = record(src.control);
  const operations = record(src.operations);
  const security = record(src.security);
  const evidence = record(src.evidence);
  return {
    ...src,
    observed_at_ms: count(src.observed_at_ms),
    status: src.status || "unknown",
    runtime: {
      ...runtime,
      installed: runtime.installed || false,
      name: runtime.name || "Hermes Agent",
      version: runtime.version || null,
      environment: runtime.environment || "unknown",
      installation_path_exposed: false,
    },
    model: {
      ...model,
      provider: model.provider || null,
      provider_class: model.provider_class || "unknown",
      model: model.model || null,
      authentication: model.authentication || "not_inspected",
      reasoning_effort: model.reasoning_effort || null,
      reasoning_compatibility: model.reasoning_compatibility || "not_inspected",
      model_called: false,
    },
    control: {
      ...withCounts(control, ["enabled_toolsets", "disabled_toolsets"]),
      acp: control.acp || "unknown",
      gateway: control.gateway || "unknown",
    },
    operations: {
      ...withCounts(operations, ["profile_count", "kanban_total", "kanban_ready", "kanban_running", "kanban_blocked"]),
      pallivar_profile_available: operations.pallivar_profile_available || false,
    },
    security: {
      ...withCounts(security, ["findings", "critical", "high", "moderate", "low", "unknown"]),
      status: security.status || "not_run",
      network_check_requested: security.network_check_requested || false,
    },
    checks: list(src.checks).map((row) => {
      const check = record(row);
      return {
        key: check.key || "",
        level: check.level || "info",
        label: check.label || "Contrôle",
        detail: check.detail || "",
      };
    }),
    evidence: {
      ...evidence,
      source: evidence.source || "unknown",
      commands_executed: count(evidence.commands_executed),
      network_request_made: evidence.network_request_made || false,
      raw_output_persisted: false,
      credentials_read: false,
      session_content_read: false,
      memory_content_read: false,
      project_files_read: false,
      personal_paths_exposed: false,
    },
    limits: list(src.limits).map((line) => line || ""),
  };
}

export function securityText(security) {
  if (security.status === "findings") return `${security.findings} avis · ${security.high} élevé(s)`;
  if (security.status === "clear") return "aucun avis connu";
  if (security.status === "not_run_network_consent_required") return `${AUDIT_DATABASE} non lancé`;
  if (security.status === "timeout") return `${AUDIT_DATABASE} délai dépassé`;
  return "non attesté";
}

export function networkText(security, evidence) {
  if (!security.network_check_requested) return "aucun réseau";
  return evidence.network_request_made ? `contrôle ${AUDIT_DATABASE} lancé` : `contrôle ${AUDIT_DATABASE} demandé`;
}

// The panel's eight cells: caption, bold value, small line.
export function agentRuntimeFacts(summary) {
  const { runtime, model, control, operations, security, evidence } = summary;
  return [
    ["Runtime", `${runtime.name} ${runtime.version ?? ""}`.trim(), environmentLabel(runtime.environment)],
    ["Modèle", model.model || "non attesté", model.provider || "fournisseur inconnu"],
    ["Contrôle", `ACP ${agentStateLabel(control.acp)}`, `gateway ${agentStateLabel(control.gateway)}`],
    ["Outils", `${control.enabled_toolsets} activés`, `${control.disabled_toolsets} désactivés`],
    [
      "Profils",
      String(operations.profile_count),
      `Pallivar ${operations.pallivar_profile_available === true ? "isolé" : "à isoler"}`,
    ],
    [
      "Kanban",
      `${operations.kanban_total} tâche(s)`,
      `${operations.kanban_running} active(s) · ${operations.kanban_blocked} bloquée(s)`,
    ],
    ["Sécurité", securityText(security), networkText(security, evidence)],
    ["Raisonnement", model.reasoning_effort || "non configuré", agentStateLabel(model.reasoning_compatibility)],
  ];
}

export function agentRuntimeHeadline(summary) {
  return summary.headline || summary.title || "Agent Runtime Doctor";
}

export const BOUNDARY_TEXT =
  "Aucun modèle appelé · aucune session, mémoire ou credential lu · aucune sortie brute conservée.";

function securityLine(security) {
  if (security.status !== "findings") return agentStateLabel(security.status);
  return `${security.findings} avis (${security.high} élevé, ${security.moderate} modéré)`;
}

export function agentRuntimeDoctorMarkdown(report) {
  const summary = agentRuntimeDoctorSummary(report);
  if (!summary) return ["# Agent Runtime Doctor", "", "Aucun diagnostic disponible."].join("\n");
  const { runtime, model, control, operations, security } = summary;
  const lines = [
    "# Agent Runtime Doctor",
    "",
    `- Statut : ${agentStateLabel(summary.status)}`,
    `- Runtime : ${runtime.name} ${runtime.version || "version non attestée"} · ${environmentLabel(runtime.environment)}`,
    `- Modèle : ${model.model || "non attesté"}`,
    `- Fournisseur : ${model.provider || "non attesté"} · ${agentStateLabel(model.provider_class)}`,
    `- Authentification : ${agentStateLabel(model.authentication)}`,
    `- Raisonnement : ${model.reasoning_effort || "non configuré"} · ${agentStateLabel(model.reasoning_compatibility)}`,
    `- ACP : ${agentStateLabel(control.acp)}`,
    `- Gateway : ${agentStateLabel(control.gateway)}`,
    `- Outils : ${control.enabled_toolsets} activés · ${control.disabled_toolsets} désactivés`,
    `- Profils : ${operations.profile_count} · profil Pallivar ${operations.pallivar_profile_available ? "présent" : "absent"}`,
    `- Kanban : ${operations.kanban_total} tâche(s) · ${operations.kanban_running} active(s)`,
    `- Sécurité : ${securityLine(security)}`,
    "",
    "## Contrôles",
  ];
  if (summary.checks.length === 0) lines.push("- Aucun contrôle détaillé.");
  for (const check of summary.checks) lines.push(`- [${check.level}] ${check.label} : ${check.detail}`);
  lines.push("", "## Bornes", ...summary.limits.map((line) => `- ${line}`));
  return lines.join("\n");
}

const MERGED_MEMBERS = ["runtime", "model", "control", "operations", "security", "evidence"];

// The demo report: a ready Hermes Agent in WSL. Overrides replace top-level
// members, merge into the six objects member by member, and replace the
// checks and limits whole.
export function demoAgentRuntimeDoctor(overrides = {}, nowMs = Date.now()) {
  const base = {
    schema_version: DOCTOR_SCHEMA,
    status: "ready",
    title: "Agent Runtime Doctor",
    headline: "Hermes Agent est prêt pour une intégration bornée.",
    summary: "grok-4.5 · xai-oauth · ACP ready · 18 outil(s) activé(s)",
    observed_at_ms: nowMs,
    runtime: {
      installed: true,
      name: "Hermes Agent",
      version: "v0.20.0 (2026.8.3)",
      environment: "wsl",
      installation_path_exposed: false,
    },
    model: {
      provider: "xai-oauth",
      provider_class: "subscription_oauth",
      model: "grok-4.5",
      authentication: "logged_in",
      reasoning_effort: "medium",
      reasoning_compatibility: "provider_managed",
      model_called: false,
    },
    control: { acp: "ready", gateway: "running", enabled_toolsets: 18, disabled_toolsets: 7 },
    operations: {
      profile_count: 1,
      pallivar_profile_available: false,
      kanban_total: 3,
      kanban_ready: 3,
      kanban_running: 0,
      kanban_blocked: 0,
    },
    security: {
      status: "not_run_network_consent_required",
      network_check_requested: false,
      findings: 0,
      critical: 0,
      high: 0,
      moderate: 0,
      low: 0,
      unknown: 0,
    },
    checks: [
      { key: "runtime", level: "ok", label: "Runtime agentique", detail: "Hermes Agent v0.20.0 détecté dans WSL." },
      { key: "acp", level: "ok", label: "Contrôle ACP", detail: "Le protocole agent complet répond." },
      { key: "provider", level: "ok", label: "Modèle et fournisseur", detail: "grok-4.5 via xai-oauth (subscription_oauth)." },
      {
        key: "authentication",
        level: "ok",
        label: "Authentification",
        detail: "Le fournisseur OAuth annonce une session active.",
      },
      {
        key: "reasoning",
        level: "ok",
        label: "Mode de raisonnement",
        detail: "Le fournisseur gère le raisonnement ; aucun appel modèle n'a été lancé.",
      },
      { key: "profiles", level: "info", label: "Isolation Pallivar", detail: "Aucun profil Pallivar dédié détecté." },
      {
        key: "security",
        level: "info",
        label: "Dépendances",
        detail: `Non vérifié : la requête ${AUDIT_DATABASE} reste désactivée.`,
      },
    ],
    evidence: {
      source: "hermes_official_cli_bounded",
      commands_executed: 10,
      network_request_made: false,
      raw_output_persisted: false,
      config_file_read_directly: false,
      credentials_read: false,
      session_content_read: false,
      memory_content_read: false,
      project_files_read: false,
      personal_paths_exposed: false,
    },
    limits: [
      "Aucun modèle n'a été appelé et aucune mission n'a été lancée.",
      "Aucun contenu de session, mémoire, projet ou credential n'a été lu.",
      `La vérification ${AUDIT_DATABASE} n'a pas été lancée sans consentement réseau.`,
    ],
  };
  const extra = record(overrides);
  const report = { ...base, ...extra };
  for (const name of MERGED_MEMBERS) {
    if (name in extra) report[name] = { ...base[name], ...record(extra[name]) };
  }
  return report;
}

// What the demo answers for a request: the security override only when the
// network check was allowed, the evidence override always.
export function demoAgentRuntimeDoctorFor(request, nowMs = Date.now()) {
  const consent = record(request).allow_network_security_check === true;
  const overrides = { evidence: { network_request_made: consent } };
  if (consent) overrides.security = { status: "clear", network_check_requested: true };
  return demoAgentRuntimeDoctor(overrides, nowMs);
}
