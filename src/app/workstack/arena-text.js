// @ts-check
// The "Lancer le pilote" panel's rules (Workstack Arena): the Codex CLI the
// experiment binds, the missing upstream steps, the request it sends, the
// page's acceptance rule for the backend's receipt (re-run at every drawing),
// what the panel shows in each state and the Markdown copy. No DOM here.
import { list, record } from "../shell/values.js";
import { environmentLabel } from "../shell/confidence-text.js";
import { frenchCompare } from "../shell/french-order.js";
import { frenchNumber } from "../shell/numbers.js";

export const WORKSTACK_ARENA_REQUEST_SCHEMA = "kelvanor.workstack_arena_run_request.v1";
export const WORKSTACK_ARENA_RESULT_SCHEMA = "kelvanor.workstack_arena_run_result.v1";
export const WORKSTACK_ARENA_OUTPUT_BYTES = 524288;
export const WORKSTACK_ARENA_DURATIONS = [
  ["180", "3 minutes"],
  ["300", "5 minutes"],
  ["600", "10 minutes"],
];

const CODEX_ID = /^codex-cli:[A-Za-z0-9._:-]{1,149}$/;
const RUN_ID = /^wsa-[A-Za-z0-9_-]{1,76}$/;
const HEX64 = /^[0-9a-fA-F]{64}$/;
const BLOCKERS = ["hidden_suite_not_evaluated", "peer_candidates_not_run", "vendor_cost_not_measured", "human_winner_decision_required"];

export const ARENA_CONFIRMATION =
  "Lancer le pilote Codex CLI ?\n\nCe run peut consommer le quota ou le coût associé à votre connexion Codex. Kelvanor ne peut ni le mesurer ni le rembourser. Un seul Vodavo Dizu jetable sera modifié et exécuté.";

export function isCodexCandidateId(id) {
  return typeof id === "string" && CODEX_ID.test(id);
}

// The routed Codex CLIs that may run, in French order of their labels.
export function codexCandidates(routing) {
  return list(record(routing).candidates)
    .filter((c) => record(c).available === true && c.provider === "openai" && c.kind === "official_cli" && isCodexCandidateId(c.id))
    .map((c) => ({ id: c.id, label: typeof c.label === "string" && c.label ? c.label : c.id, environment: c.environment }))
    .sort((a, b) => frenchCompare(a.label, b.label));
}

// The worker of the experiment's first available Codex Solo stack.
export function boundCodexCandidateId(compileResult) {
  const stack = list(record(record(compileResult).experiment).candidate_stacks).find((s) => record(s).key === "codex-solo" && s.available === true);
  const worker = list(record(stack).bindings).find((b) => record(b).role === "worker");
  const id = record(record(worker).candidate).candidate_id;
  return isCodexCandidateId(id) ? id : "";
}

// The choice the panel offers: the bound Codex CLI when it is routed.
export function arenaCandidateChoice(routing, compileResult, previous) {
  const bound = boundCodexCandidateId(compileResult);
  const offered = codexCandidates(routing).filter((c) => c.id === bound);
  const entries = offered.length ? offered.map((c) => [c.id, c.label]) : [["", "Aucun Codex CLI lié à Codex Solo"]];
  const chosen = entries.some(([id]) => id === previous) ? previous : entries[0][0];
  return { entries, chosen, bound };
}

export function arenaConsent(candidateId) {
  return {
    confirmed: true,
    scope: "codex_cli_vodavo_dizu_pilot_v1",
    candidate_id: candidateId,
    vendor_cli_network_allowed: true,
    vendor_cli_quota_or_cost_unknown_accepted: true,
    disposable_workspace_write_allowed: true,
    generated_code_execution_allowed: true,
    original_repository_write_allowed: false,
    board_write_allowed: false,
    merge_allowed: false,
    publish_allowed: false,
    hidden_suite_allowed: false,
  };
}

export function arenaRequest({ plan, routing, compileResult, pilot, isolation, candidateId, duration }) {
  return {
    schema: WORKSTACK_ARENA_REQUEST_SCHEMA,
    workstack: plan,
    capability_routing: routing,
    tolvenar_result: compileResult,
    reference_pilot_result: pilot,
    isolation_result: isolation,
    candidate_id: candidateId,
    consent: arenaConsent(candidateId),
    budget: { max_duration_seconds: Number(duration) || 300, max_attempts: 1, max_output_bytes: WORKSTACK_ARENA_OUTPUT_BYTES },
  };
}

// The upstream steps still missing, in the panel's order.
export function arenaMissingSteps(s) {
  const plan = record(s.plan);
  const missing = [];
  if (record(plan.readiness).ready !== true || plan.status !== "ready_for_human_review") missing.push("Compiler une Workstack prête pour revue humaine");
  if (record(record(s.routing).routing).status !== "proposal_complete") missing.push("Détecter les capacités et obtenir un routage complet");
  if (record(record(record(s.compileResult).experiment).readiness).protocol_ready !== true) missing.push("Préparer l'expérience Vodavo Dizu dans Tolvenar");
  if (!s.chosenId || s.chosenId !== s.boundId) missing.push("Lier un Codex CLI disponible à la stack Codex Solo");
  if (!s.workspacesReady) missing.push("Matérialiser les workspaces Tolvenar vérifiés");
  if (record(record(s.isolation).readiness).isolation_backend_ready !== true) missing.push("Vérifier le backend d'isolation");
  if (record(record(s.runtime).readiness).runtime_ready !== true) missing.push("Vérifier Chromium dans le runtime isolé");
  if (!s.pilot) missing.push("Valider le pilote technique de référence");
  if (!s.quotaConsent) missing.push("Accepter le quota ou coût Codex inconnu pour ce run");
  if (!s.executionConsent) missing.push("Autoriser l'écriture et l'exécution dans le workspace jetable");
  return missing;
}

function holds(object, expected) {
  const o = record(object);
  return Object.entries(expected).every(([key, value]) => o[key] === value);
}


// The receipt when it meets the page's acceptance rule against the current
// plan, routing, experiment and reference pilot; else null.
export function workstackArenaAccepted(receipt, { boundId, plan, routing, compileResult, pilot }) {
  const r = record(receipt);
  if (!isCodexCandidateId(boundId)) return null;
  if (r.schema !== WORKSTACK_ARENA_RESULT_SCHEMA || typeof r.run_id !== "string" || !RUN_ID.test(r.run_id)) return null;
  const candidate = record(r.candidate);
  if (candidate.id !== boundId) return null;
  if (!holds(candidate, { adapter_kind: "codex_cli_vodavo_dizu_v1", sandbox_mode: "workspace-write", cli_invoked: true, subscription_or_vendor_quota_verified: false })) return null;
  const experiment = record(record(compileResult).experiment);
  const batch = record(r.batch_ref);
  if (!holds(r.benchmark, { id: "vodavo-dizu-v1", track: "codex_cli_visible_browser_pilot" })) return null;
  if (batch.stack_key !== "codex-solo" || batch.experiment_digest !== record(experiment.integrity).digest || batch.protocol_digest !== experiment.protocol_digest) return null;
  const p = record(plan);
  if (!holds(r.workstack_ref, { workstack_id: p.workstack_id, integrity_digest: record(p.integrity).digest, raw_context_included: false })) return null;
  if (!holds(r.router_ref, { integrity_digest: record(record(routing).integrity).digest, dry_run_source_validated: true })) return null;
  const pilotRecord = record(pilot);
  if (!holds(r.reference_pilot_ref, { pilot_id: pilotRecord.pilot_id, integrity_digest: record(pilotRecord.integrity).digest })) return null;
  if (!holds(r.consent, arenaConsent(boundId)) || Object.keys(record(r.consent)).length !== 12) return null;
  const budget = record(r.budget);
  if (budget.max_attempts !== 1 || budget.max_output_bytes !== WORKSTACK_ARENA_OUTPUT_BYTES || ![180, 300, 600].includes(budget.max_duration_seconds)) return null;
  const execution = record(r.execution);
  const outBytes = execution.stdout_bytes ?? 0;
  const errBytes = execution.stderr_bytes ?? 0;
  if (
    !holds(execution, { started: true, succeeded: true, timed_out: false, attempts: 1, output_budget_exceeded: false, raw_prompt_returned: false, raw_cli_output_returned: false }) ||
    !(typeof execution.duration_ms === "number" && execution.duration_ms > 0) ||
    !(typeof outBytes === "number" && typeof errBytes === "number" && outBytes + errBytes <= WORKSTACK_ARENA_OUTPUT_BYTES)
  )
    return null;
  const submission = record(r.submission);
  const digest = submission.digest;
  if (!holds(submission, { materialized: true, exact_topology_verified: true, run_contract_unchanged: true, generated_code_executed: true, files_total: 4 }) || !HEX64.test(String(digest ?? ""))) return null;
  const evaluator = record(r.evaluator);
  if (
    !holds(evaluator, {
      kind: "deterministic_visible_static_gate",
      succeeded: true,
      independent_process: true,
      workspace_read_only: true,
      hidden_suite_used: false,
      visible_checks_total: 7,
      visible_checks_passed: 7,
      submission_digest: digest,
    })
  )
    return null;
  const browser = record(r.browser_evaluator);
  const modes = list(browser.input_modes);
  const shots = list(browser.screenshots);
  if (
    !holds(browser, {
      kind: "chromium_visible_gameplay_gate",
      succeeded: true,
      independent_process: true,
      workspace_read_only: true,
      execution_copy_ephemeral: true,
      public_contract_only: true,
      hidden_suite_used: false,
      seeds_total: 3,
      viewports_total: 3,
      checks_total: 39,
      checks_passed: 39,
      submission_digest: digest,
    }) ||
    modes.length !== 3 ||
    modes.join(",") !== "keyboard,mouse,touch" ||
    shots.length !== 3 ||
    !shots.every((s) => HEX64.test(String(record(s).sha256 ?? "")))
  )
    return null;
  const security = record(r.security);
  const securityTrue = ["public_benchmark_prompt_only", "environment_allowlist_applied", "generated_code_executed", "evaluator_process_isolated", "temporary_workspace_removed"];
  const securityFalse = [
    "original_repository_mounted",
    "original_repository_modified",
    "board_written",
    "merged",
    "published",
    "hidden_suite_mounted",
    "hidden_suite_used",
    "credentials_read_by_kelvanor",
    "vendor_cli_auth_status_inspected",
    "host_read_scope_independently_verified",
    "raw_cli_output_returned",
    "raw_cli_output_persisted",
    "paths_returned",
  ];
  if (!securityTrue.every((k) => security[k] === true) || !securityFalse.every((k) => security[k] === false)) return null;
  if (!holds(r.cost, { amount_eur: null, status: "vendor_cli_quota_or_cost_unknown", subscription_quota_inspected: false, direct_api_call_by_kelvanor: false })) return null;
  if (!holds(r.human_gate, { status: "review_required_before_any_winner_or_delivery", winner_approval_recorded: false, delivery_approval_recorded: false })) return null;
  const readiness = record(r.readiness);
  const blockers = list(readiness.blockers);
  if (
    !holds(readiness, {
      candidate_execution_verified: true,
      submission_structure_verified: true,
      visible_gameplay_verified: true,
      hidden_evaluator_verified: false,
      scientific_eligible: false,
      winner_declared: false,
    }) ||
    blockers.length !== BLOCKERS.length ||
    [...blockers].sort().join("\n") !== [...BLOCKERS].sort().join("\n")
  )
    return null;
  if (!HEX64.test(String(record(r.integrity).digest ?? ""))) return null;
  return receipt;
}

function seconds(ms) {
  const value = Math.max(0.1, (typeof ms === "number" ? ms : 0) / 1000);
  return value.toFixed(1).replace(".", ",");
}

// What the panel shows: the first matching case decides the state and box.
// Put before the preparation text once a kept or running receipt was
// dropped because a step it rests on was redone or cleared.
export const ARENA_DROPPED_TEXT =
  "Reçu du pilote Codex écarté : une étape dont il dépend (expérience, suite cachée, workspaces, isolation, runtime, pilote de référence, candidat ou budget) a été refaite, effacée ou changée. Le pilote n'a pas échoué.";

// Put before the preparation text while the ledger holds a pilot receipt
// the panel no longer shows: the panel keeps a receipt and its review for
// the session only, since the run's workspace went with it.
export const ARENA_NOT_KEPT_TEXT =
  "Un reçu du pilote Codex et sa revue humaine ne sont pas repris après un redémarrage ou un effacement : ceux déjà faits restent inscrits dans l'Evidence Ledger (« Vérifier les preuves »). Relance le pilote pour une nouvelle revue.";

// `ledgered`: whether the evidence ledger holds a Codex pilot receipt.
export function arenaPanelView({ native, busy, error, stored, accepted, missing, dropped = false, ledgered = false }) {
  const view = { heading: "", lines: [], tiles: [], warning: "" };
  if (!native && record(accepted).test_mode !== true && record(stored).test_mode !== true) {
    return { ...view, badge: "app native requise", lines: ["Le pilote Codex isolé est disponible uniquement dans l'application Windows/Linux."] };
  }
  if (busy) {
    return {
      ...view,
      badge: "Codex dans le workspace jetable",
      heading: "Vodavo Dizu est en construction",
      lines: ["Un seul essai, budget borné, workspace jetable. L'évaluation statique puis Chromium démarreront uniquement si Codex termine."],
    };
  }
  if (error) return { ...view, badge: "pilote refusé", heading: "Aucune preuve enregistrée", lines: [error] };
  if (accepted) {
    const candidate = record(accepted.candidate);
    const evaluator = record(accepted.evaluator);
    const browser = record(accepted.browser_evaluator);
    return {
      ...view,
      badge: "pilote Codex vérifié",
      heading: `${candidate.label || "Codex CLI"} · Vodavo Dizu exécuté`,
      lines: [[candidate.environment ? environmentLabel(candidate.environment) : "environnement isolé", `${seconds(record(accepted.execution).duration_ms)} s`, "workspace supprimé après vérification", ...agentNetwork(accepted)].join(" · ")],
      tiles: [
        ["Worker", "Codex exécuté", "1 essai borné"],
        ["Structure", `${evaluator.visible_checks_passed}/${evaluator.visible_checks_total}`, "contrôles statiques"],
        ["Gameplay", `${browser.checks_passed}/${browser.checks_total}`, "3 formats Chromium"],
        ["Coût / quota", "Inconnu", "connexion CLI utilisateur"],
      ],
      warning: "Exploratoire : aucun test caché, pair concurrent ou gagnant. Revue humaine obligatoire avant toute livraison.",
    };
  }
  const notice = dropped ? [ARENA_DROPPED_TEXT] : ledgered ? [ARENA_NOT_KEPT_TEXT] : [];
  if (missing.length) return { ...view, badge: `${missing.length} prérequis`, heading: "Préparer le pilote Codex", lines: [...notice, missing.join(" · ")] };
  return {
    ...view,
    badge: "prêt sur consentement",
    heading: "Run strict prêt",
    lines: [
      ...notice,
      "Codex recevra uniquement le contrat public Vodavo Dizu. Kelvanor ne transmettra ni ne montera le dépôt d'origine, le board ou les tests cachés. Merge et publication resteront interdits.",
    ],
  };
}

const CREDENTIALS_TEXT = {
  unchanged: "identifiants inchangés",
  same_account_refresh_kept: "rafraîchissement du même compte repris",
  refused_user_file_kept: "identifiants refusés, fichier de l'utilisateur gardé",
};

const NETWORK_TEXT = {
  vendor_only: "réseau limité au fournisseur",
};

const counted = (n, one, many) => `${frenchNumber(typeof n === "number" ? n : 0)} ${n === 0 || n === 1 ? one : many}`;

// How the agent's sandbox reached the network (with what its proxy let
// through and refused) and what became of the user's credentials file, as
// the receipt states them (none when Codex ran outside any sandbox of
// ours). A receipt made before the proxy named its network in words.
function agentNetwork(receipt) {
  const sandbox = record(receipt.agent_sandbox);
  const credentials = Object.prototype.hasOwnProperty.call(CREDENTIALS_TEXT, sandbox.credentials) ? [CREDENTIALS_TEXT[sandbox.credentials]] : [];
  if (typeof sandbox.network !== "string") return [];
  const egress = record(sandbox.egress);
  const network = Object.prototype.hasOwnProperty.call(NETWORK_TEXT, sandbox.network)
    ? `${NETWORK_TEXT[sandbox.network]} (${counted(egress.allowed, "connexion autorisée", "connexions autorisées")}, ${counted(egress.refused, "refusée", "refusées")})`
    : sandbox.network;
  return [network, ...credentials];
}

// The receipt as Markdown, without the final line feed the clipboard adds.
export function arenaReceiptMarkdown(receipt) {
  const r = record(receipt);
  const candidate = record(r.candidate);
  const execution = record(r.execution);
  const evaluator = record(r.evaluator);
  const browser = record(r.browser_evaluator);
  const count = (value) => (typeof value === "number" ? value : 0);
  return [
    "# Reçu Workstack Arena · pilote Codex",
    "",
    `- Run : ${r.run_id}`,
    `- Candidat : ${candidate.label || candidate.id || "Codex CLI"}`,
    `- Environnement : ${candidate.environment ? environmentLabel(candidate.environment) : "non exposé"}`,
    `- Durée : ${count(execution.duration_ms)} ms`,
    `- Contrôle statique : ${count(evaluator.visible_checks_passed)}/${count(evaluator.visible_checks_total)}`,
    `- Jeu Chromium : ${count(browser.checks_passed)}/${count(browser.checks_total)} · ${count(browser.viewports_total)} formats`,
    `- Soumission SHA-256 : ${record(r.submission).digest || "absente"}`,
    ...agentNetwork(r).map((text, index) => (index === 0 ? `- Sandbox de l'agent : ${text}` : `- Connexion Codex : ${text}`)),
    "- Coût/quota : inconnu, géré par la connexion Codex CLI de l'utilisateur",
    "- Variables transmises : allowlist système minimale, sans clé API tierce",
    "- Dépôt utilisateur modifié : non",
    "- Board, merge ou publication : non",
    "- Tests cachés : non",
    "- Gagnant déclaré : non",
    "- Revue humaine requise : oui",
    "",
    "Ce reçu prouve un pilote public et exploratoire. Il ne constitue ni un benchmark scientifique ni une autorisation de livraison.",
  ].join("\n");
}
