// @ts-check
// What the ledger panel says: labels, the picker's order, the panel's state
// and box for each case, the summary and entry lines, the Markdown summary and
// the download name. Pure, so node tables cover every case without a page.
import { isObject } from "../shell/values.js";

export const EVIDENCE_APPEND_REQUEST_SCHEMA = "kelvanor.evidence_append_request.v1";
export const EVIDENCE_APPEND_RESULT_SCHEMA = "kelvanor.evidence_append_result.v1";
export { EVIDENCE_LEDGER_SCHEMA } from "./ledger-chain.js";

export const EVENT_LABELS = {
  board_observed: "Board observé",
  workstack_compiled: "Workstack compilée",
  capability_routing_proposed: "Routage proposé",
  tolvenar_experiment_compiled: "Expérience Tolvenar préparée",
  tolvenar_isolation_probed: "Isolation Tolvenar testée",
  tolvenar_reference_pilot_verified: "Pilote Tolvenar vérifié",
  tolvenar_ollama_candidate_verified: "Candidat Ollama vérifié",
  tolvenar_stack_run_verified: "Run d'arrangement vérifié",
  tolvenar_stack_failure_recorded: "Tentative d'arrangement non acceptée",
  tolvenar_stack_scoreboard_compiled: "Tableau d'arrangements compilé",
  tolvenar_stack_compass_compiled: "Boussole d'arrangements compilée",
  tolvenar_stack_finish_review_recorded: "Finition propriétaire observée",
  workstack_arena_codex_pilot_verified: "Pilote Codex vérifié",
  workstack_human_review_recorded: "Décision humaine enregistrée",
  local_action_execution_recorded: "Action locale exécutée",
  local_action_decision_recorded: "Action locale refusée",
  benchmark_commons_export_recorded: "Export Benchmark Commons enregistré",
  benchmark_commons_revocation_recorded: "Révocation Benchmark Commons enregistrée",
};

export const ACTOR_LABELS = {
  board_observer: "Board Observer",
  workstack_composer: "Workstack Composer",
  capability_router: "Capability Router",
  tolvenar: "Tolvenar",
  tolvenar_isolation: "Tolvenar Isolation",
  tolvenar_runner: "Tolvenar Runner",
  tolvenar_candidate_runner: "Tolvenar Candidat local",
  tolvenar_stack_arena: "Tolvenar Stack Arena",
  tolvenar_stack_compass: "Tolvenar Boussole",
  workstack_arena: "Workstack Arena",
  local_action_lane: "Local Action Lane",
  local_owner: "Propriétaire local",
};

// The types a user may record by hand, in the picker's order. The backend
// records the local action and commons receipts itself.
export const PICKER_EVENT_TYPES = [
  "board_observed",
  "workstack_compiled",
  "capability_routing_proposed",
  "tolvenar_experiment_compiled",
  "tolvenar_isolation_probed",
  "tolvenar_reference_pilot_verified",
  "tolvenar_stack_run_verified",
  "tolvenar_stack_failure_recorded",
  "tolvenar_stack_scoreboard_compiled",
  "tolvenar_stack_compass_compiled",
  "tolvenar_stack_finish_review_recorded",
  "tolvenar_ollama_candidate_verified",
  "workstack_arena_codex_pilot_verified",
  "workstack_human_review_recorded",
];

// Later steps first: the most recent step of a flow is the likely choice.
export const SOURCE_PREFERENCE = [
  "tolvenar_stack_compass_compiled",
  "tolvenar_stack_scoreboard_compiled",
  "tolvenar_stack_finish_review_recorded",
  "tolvenar_stack_failure_recorded",
  "tolvenar_stack_run_verified",
  "workstack_human_review_recorded",
  "workstack_arena_codex_pilot_verified",
  "tolvenar_ollama_candidate_verified",
  "tolvenar_reference_pilot_verified",
  "tolvenar_isolation_probed",
  "tolvenar_experiment_compiled",
  "capability_routing_proposed",
  "workstack_compiled",
  "board_observed",
];

export const DEFAULT_DOWNLOAD_BASE = "kelvanor-evidence-ledger";
export const CONFIRM_RESET_TEXT = "Réinitialiser le journal de preuves local ? Le fichier exporté restera votre seule copie.";


export function evidenceEventLabel(type) {
  return Object.prototype.hasOwnProperty.call(EVENT_LABELS, type) ? EVENT_LABELS[type] : String(type ?? "");
}

export function evidenceActorLabel(id) {
  return Object.prototype.hasOwnProperty.call(ACTOR_LABELS, id) ? ACTOR_LABELS[id] : String(id ?? "");
}

export function evidenceAvailableTypes(hasSource) {
  return SOURCE_PREFERENCE.filter((type) => hasSource(type));
}

// The type the picker settles on: the current one when it has a source, else
// the first available in order of preference, else board_observed. `ready`
// is that type when it has a source, else "".
export function chooseEvidenceSource(selected, hasSource) {
  if (PICKER_EVENT_TYPES.includes(selected) && hasSource(selected)) return { selected, ready: selected };
  const first = evidenceAvailableTypes(hasSource)[0];
  return first ? { selected: first, ready: first } : { selected: "board_observed", ready: "" };
}

export function ledgerEntries(ledger) {
  return isObject(ledger) && Array.isArray(ledger.entries) ? ledger.entries : [];
}

export function ledgerChainValid(ledger) {
  return isObject(ledger) && isObject(ledger.verification) && ledger.verification.chain_valid === true;
}

// First `head` and last `tail` characters joined by an ellipsis; "" when the
// value is not a string.
export function abbreviateDigest(value, head, tail) {
  if (typeof value !== "string" || value === "") return "";
  if (value.length <= head + tail) return value;
  return `${value.slice(0, head)}…${value.slice(-tail)}`;
}

export function preuveCount(count) {
  return `${count} preuve${count > 1 ? "s" : ""}`;
}

// The panel's badge and box for one moment, first case that applies. `box`
// is { kind: "text", text }, { kind: "error", title, text } or
// { kind: "ledger" } for the summary and list.
export function evidencePanelView({ hasInvoke, busy, error, ledger, ready }) {
  if (!hasInvoke && !(isObject(ledger) && ledger.test_mode === true)) {
    return { state: "app native requise", box: { kind: "text", text: "Le journal persistant est disponible uniquement dans l'application Windows/Linux." } };
  }
  if (busy) {
    return { state: "vérification locale", box: { kind: "text", text: "Validation des contrats, empreintes et maillons. Aucun contenu brut n'est écrit." } };
  }
  if (error) return { state: "chaîne refusée", box: { kind: "error", title: "Evidence Ledger non fiable", text: String(error) } };
  if (!isObject(ledger)) return { state: "non chargé", box: { kind: "text", text: "Charge le journal local avant d'ajouter une preuve." } };
  const count = ledgerEntries(ledger).length;
  if (count === 0) {
    const text = ready
      ? `${evidenceEventLabel(ready)} est disponible. L'ajout restera volontaire et ne conservera que ses métriques et empreintes.`
      : "Aucune preuve enregistrée. Observe un board, compile une Workstack, propose un routage ou prépare Tolvenar.";
    return { state: "0 preuve · chaîne valide", box: { kind: "text", text } };
  }
  return {
    state: `${preuveCount(count)} · ${ledgerChainValid(ledger) ? "chaîne valide" : "chaîne invalide"}`,
    box: { kind: "ledger" },
  };
}

export function evidenceButtonStates({ hasInvoke, busy, ledger, ready }) {
  const exportable = ledgerChainValid(ledger);
  return {
    appendEvidenceBtn: !(hasInvoke && !busy && Boolean(ready)),
    refreshEvidenceLedgerBtn: !(hasInvoke && !busy),
    copyEvidenceLedgerBtn: !exportable,
    downloadEvidenceLedgerBtn: !exportable,
    clearEvidenceLedgerBtn: !(hasInvoke && !busy && ledgerEntries(ledger).length > 0),
  };
}

export function evidenceSummaryLines(ledger) {
  const count = ledgerEntries(ledger).length;
  const head = abbreviateDigest(ledger?.head_digest, 14, 8);
  return [
    typeof ledger?.ledger_id === "string" ? ledger.ledger_id : "Evidence Ledger",
    `${count} entrée(s) vérifiée(s) · ajouts chaînés uniquement entre deux réinitialisations`,
    `Aucun contenu brut · tête SHA-256 ${head || "aucune"}`,
  ];
}

export function formatRecordedAt(ms, now = Date.now()) {
  const when = typeof ms === "number" && Number.isFinite(ms) ? ms : now;
  return new Date(when).toLocaleString("fr-FR");
}

// Three lines per entry, newest first.
export function evidenceEntryRows(ledger, now = Date.now()) {
  return ledgerEntries(ledger)
    .slice()
    .reverse()
    .map((entry) => {
      const item = isObject(entry) ? entry : {};
      const type = typeof item.event_type === "string" ? item.event_type : "preuve";
      const actorId = isObject(item.actor) && item.actor.id !== undefined && item.actor.id !== null ? item.actor.id : "inconnu";
      const digest = abbreviateDigest(isObject(item.integrity) ? item.integrity.digest : undefined, 12, 8);
      return {
        title: `${item.sequence ?? ""}. ${evidenceEventLabel(type)}`,
        meta: `${evidenceActorLabel(actorId)} · ${formatRecordedAt(item.recorded_at_ms, now)}`,
        digest: digest ? `SHA-256 ${digest}` : "SHA-256 absente",
      };
    });
}

export function evidenceLedgerJsonText(ledger) {
  return `${JSON.stringify(ledger, null, 2)}\n`;
}

// A ledger id is outside text: it names a file, so only a plain base name of
// safe characters survives, and anything else falls back to the fixed name.
export function evidenceDownloadName(ledger) {
  const id = isObject(ledger) ? ledger.ledger_id : null;
  const base = typeof id === "string" ? id.replace(/[^A-Za-z0-9._-]+/g, "-").slice(0, 96).replace(/^[.-]+|[.-]+$/g, "") : "";
  return `${base || DEFAULT_DOWNLOAD_BASE}.json`;
}

function sourceDigest(entry) {
  const value = entry?.evidence?.source_document_sha256;
  return typeof value === "string" && value ? value : "";
}

export function evidenceLedgerMarkdown(ledger) {
  if (!isObject(ledger)) return "";
  const entries = ledgerEntries(ledger);
  const verified = isObject(ledger.verification) && ledger.verification.entries_verified !== undefined ? ledger.verification.entries_verified : entries.length;
  const lines = [
    `# Evidence Ledger ${typeof ledger.ledger_id === "string" ? ledger.ledger_id : "non initialisé"}`,
    "",
    `- Chaîne valide : ${ledgerChainValid(ledger) ? "oui" : "non"}`,
    `- Preuves vérifiées : ${verified}`,
    "- Contenu brut stocké : non",
    "- Exécution autorisée par ce journal : non",
    "",
    "## Entrées",
  ];
  if (entries.length === 0) lines.push("Aucune entrée.");
  for (const raw of entries) {
    const entry = isObject(raw) ? raw : {};
    const actor = isObject(entry.actor) && entry.actor.id !== undefined && entry.actor.id !== null ? evidenceActorLabel(entry.actor.id) : "inconnu";
    const level = entry.evidence?.proof_level;
    const entryDigest = isObject(entry.integrity) ? entry.integrity.digest : undefined;
    const decision = isObject(entry.human_decision) ? entry.human_decision.status : undefined;
    lines.push(
      `${entry.sequence ?? ""}. ${evidenceEventLabel(typeof entry.event_type === "string" ? entry.event_type : "preuve")}`,
      `   - Auteur : ${actor}`,
      `   - Niveau : ${typeof level === "string" && level ? level : "inconnu"}`,
      `   - Source SHA-256 : ${sourceDigest(entry) || "absente"}`,
      `   - Entrée SHA-256 : ${typeof entryDigest === "string" && entryDigest ? entryDigest : "absente"}`,
      `   - Décision humaine : ${typeof decision === "string" && decision ? decision : "non enregistrée"}`,
    );
  }
  lines.push("", `Tête SHA-256 : ${typeof ledger.head_digest === "string" ? ledger.head_digest : "aucune"}`);
  return lines.join("\n");
}
