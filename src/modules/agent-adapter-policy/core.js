// The agent adapter policy panel's rules and words: the page's own check of
// the backend's catalog, the panel's states, the per-policy lines and the
// Markdown summary. Pure, so node tests read exactly what the panel shows.

export const CATALOG_SCHEMA = "kelvanor.agent_adapter_policy_catalog.v1";
export const EXPECTED_ADAPTER_IDS = Object.freeze(["claude-code", "codex-cli", "hermes-agent", "kimi-code"]);
export const BOUNDARY_KEYS = Object.freeze([
  "original_repository_read_authorized",
  "original_repository_write_authorized",
  "board_write_authorized",
  "hidden_suite_access_authorized",
  "credential_access_authorized",
  "merge_authorized",
  "publish_authorized",
  "delivery_authorized",
  "winner_declaration_authorized",
  "raw_worker_output_persisted",
  "personal_paths_returned",
]);
const FALSE_GUARANTEES = ["execution_started", "machine_probe_started", "credentials_read", "network_called", "repository_scanned", "policy_is_execution_authorization"];

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const member = (value, key) => (isObject(value) ? value[key] : undefined);

// The reply when the page accepts it, else null.
export function validateCatalog(reply) {
  if (member(reply, "schema") !== CATALOG_SCHEMA) return null;
  if (member(reply, "catalog_kind") !== "static_local_policy") return null;
  const digest = member(member(reply, "integrity"), "digest");
  if (typeof digest !== "string" || !/^[0-9a-fA-F]{64}$/.test(digest)) return null;
  const policies = Array.isArray(member(reply, "policies")) ? reply.policies : [];
  const ids = policies.map((p) => {
    const id = member(p, "adapter_id");
    return id === undefined || id === null ? "" : String(id);
  });
  const sorted = [...ids].sort();
  if (sorted.length !== EXPECTED_ADAPTER_IDS.length || sorted.some((id, i) => id !== EXPECTED_ADAPTER_IDS[i])) return null;
  const guarantees = member(reply, "guarantees");
  if (FALSE_GUARANTEES.some((key) => member(guarantees, key) !== false)) return null;
  if (member(guarantees, "human_approval_required_before_every_run") !== true) return null;

  const codex = policies.find((p) => member(p, "adapter_id") === "codex-cli");
  const execution = member(codex, "execution");
  const budget = member(codex, "budget");
  const durations = member(budget, "duration_options_seconds");
  if (
    member(codex, "current_state") !== "bounded_public_pilot" ||
    member(execution, "enabled") !== true ||
    member(execution, "benchmark_id") !== "vodavo-dizu-v1" ||
    member(execution, "stack_key") !== "codex-solo" ||
    member(budget, "max_attempts") !== 1 ||
    member(budget, "max_output_bytes") !== 524288 ||
    !Array.isArray(durations) ||
    durations.length !== 3 ||
    [180, 300, 600].some((seconds, i) => durations[i] !== seconds)
  )
    return null;
  const others = policies.filter((p) => member(p, "adapter_id") !== "codex-cli");
  if (others.length !== 3) return null;
  if (others.some((p) => member(p, "current_state") !== "detect_only" || member(member(p, "execution"), "enabled") !== false)) return null;
  if (policies.some((p) => BOUNDARY_KEYS.some((key) => member(member(p, "boundaries"), key) !== false))) return null;
  return reply;
}

export function policyStateLabel(policy) {
  return member(policy, "current_state") === "bounded_public_pilot" ? "Pilote public borné" : "Détection seulement";
}

export function policyStateDetail(policy) {
  if (member(policy, "current_state") !== "bounded_public_pilot") {
    return "Aucune mission autorisée · contrat d'exécution, budget et frontière workspace encore absents";
  }
  const budget = member(policy, "budget");
  const attempts = member(budget, "max_attempts") ?? 0;
  const durations = Array.isArray(member(budget, "duration_options_seconds")) ? budget.duration_options_seconds : [];
  const minutes = durations.map((seconds) => `${Math.round(Number(seconds) / 60)} min`).join(" / ");
  const kib = Math.round(Number(member(budget, "max_output_bytes") ?? 0) / 1024);
  return `Vodavo Dizu uniquement · ${attempts} essai · ${minutes} · ${kib} Kio · coût ou quota inconnu`;
}

export function shortDigest(digest) {
  return typeof digest === "string" && digest ? `${digest.slice(0, 14)}…${digest.slice(-8)}` : "indisponible";
}

function policiesOf(catalog) {
  return Array.isArray(member(catalog, "policies")) ? catalog.policies : [];
}

export function catalogSummary(catalog) {
  if (!catalog) return "";
  const policies = policiesOf(catalog);
  const digest = member(member(catalog, "integrity"), "digest");
  return [
    "# Agent Adapter Policy · Kelvanor",
    "",
    `- Contrat : ${member(catalog, "schema")}`,
    `- Adaptateurs décrits : ${policies.length}`,
    `- Pilotes bornés : ${policies.filter((p) => member(member(p, "execution"), "enabled") === true).length}`,
    `- Détection seulement : ${policies.filter((p) => member(p, "current_state") === "detect_only").length}`,
    "- Exécution déclenchée par ce registre : non",
    "- Compte, jeton, quota ou coût inspecté : non",
    "- Dépôt, board, suite cachée, merge ou publication autorisé : non",
    "- Consentement humain requis avant chaque run : oui",
    "",
    "## Adaptateurs",
    ...policies.map((p) => `- ${member(p, "label")} : ${policyStateLabel(p)} · ${policyStateDetail(p)}`),
    "",
    `SHA-256 : ${digest || "indisponible"}`,
  ].join("\n");
}

// The panel's state line, badge, badge tone and box for the module's state
// { catalog, busy, errorMessage, native }: the first that applies.
export function panelState({ catalog, busy, errorMessage, native }) {
  if (busy) {
    return {
      name: "loading",
      state: "lecture locale",
      badge: "vérification…",
      tone: "action",
      text: "Lecture du registre local signé. Aucun agent, compte, réseau ou projet n'est sollicité.",
    };
  }
  if (errorMessage) return { name: "refused", state: "registre refusé", badge: "à corriger", tone: "error", error: errorMessage };
  if (!catalog && native) {
    return {
      name: "idle",
      state: "prêt à vérifier",
      badge: "règles à lire",
      tone: "neutral",
      text: "Ouvre ce volet pour vérifier ce qu'Kelvanor peut réellement lancer, avec quelles limites.",
    };
  }
  if (!catalog) {
    return {
      name: "outside",
      state: "app native requise",
      badge: "règles à lire",
      tone: "neutral",
      text: "Le registre signé est disponible dans l'application Windows/Linux.",
    };
  }
  return {
    name: "shown",
    state: "registre vérifié",
    badge: "1 pilote · 3 détections",
    tone: "ready",
    rows: policiesOf(catalog).map((p) => ({
      bounded: member(p, "current_state") === "bounded_public_pilot",
      label: String(member(p, "label") ?? ""),
      provider: `${member(p, "provider") ?? ""} · CLI officielle`,
      stateLabel: policyStateLabel(p),
      detail: policyStateDetail(p),
      note: member(p, "current_state") === "bounded_public_pilot" ? "consentement par run" : "aucune exécution",
    })),
    proof: `Aucun accès au dépôt d'origine, board, suite cachée, credential, merge, publication ou livraison · SHA-256 ${shortDigest(member(member(catalog, "integrity"), "digest"))}`,
  };
}

// A catalog with only the members validateCatalog reads, for the page hook.
export function sampleCatalog(nowMs) {
  const boundaries = Object.fromEntries(BOUNDARY_KEYS.map((key) => [key, false]));
  const detectOnly = (adapter_id, provider, label) => ({
    adapter_id,
    provider,
    label,
    current_state: "detect_only",
    execution: { enabled: false },
    boundaries: { ...boundaries },
  });
  return {
    schema: CATALOG_SCHEMA,
    contract_version: "2026-07-24",
    generated_at_ms: nowMs,
    catalog_kind: "static_local_policy",
    policies: [
      {
        adapter_id: "codex-cli",
        provider: "openai",
        label: "Codex CLI",
        current_state: "bounded_public_pilot",
        execution: { enabled: true, benchmark_id: "vodavo-dizu-v1", stack_key: "codex-solo" },
        budget: { max_attempts: 1, max_output_bytes: 524288, duration_options_seconds: [180, 300, 600] },
        boundaries: { ...boundaries },
      },
      detectOnly("claude-code", "anthropic", "Claude Code"),
      detectOnly("hermes-agent", "nous-research", "Hermes Agent"),
      detectOnly("kimi-code", "moonshot-ai", "Kimi Code"),
    ],
    guarantees: {
      execution_started: false,
      machine_probe_started: false,
      credentials_read: false,
      network_called: false,
      repository_scanned: false,
      policy_is_execution_authorization: false,
      human_approval_required_before_every_run: true,
    },
    integrity: { digest: "a".repeat(64) },
  };
}
