// @ts-check
// The "Comparer des stacks" panel's rules: its labels, the compile request,
// the page's acceptance of the backend's compile result, what the panel
// shows in each state, and the Markdown protocol. No DOM here.
import { TOLVENAR_COMPILE_REQUEST_SCHEMA, TOLVENAR_COMPILE_RESULT_SCHEMA, TOLVENAR_EXPERIMENT_SCHEMA } from "../constants.js";
import { isObject, list, record } from "../shell/values.js";

export const DEFAULT_BENCHMARK_ID = "vodavo-dizu-v1";
export const DEFAULT_CLAIM_LEVEL = "exploratory";
export const DEFAULT_SEED_COUNT = "3";
// The stack boxes in page order, and the three ticked when the panel resets.
export const TOLVENAR_STACK_KEYS = ["codex-solo", "claude-solo", "hermes-codex-claude", "ollama-local"];
export const DEFAULT_STACK_KEYS = ["codex-solo", "claude-solo", "hermes-codex-claude"];
export const LOCAL_STACK_KEY = "ollama-local";

// The capabilities each default stack binds, by the id prefix the router
// gives them (the backend binds its roles the same way).
const DEFAULT_STACK_NEEDS = {
  "codex-solo": ["codex-cli:"],
  "claude-solo": ["claude-code:"],
  "hermes-codex-claude": ["hermes-agent:", "codex-cli:", "claude-code:"],
};

// The default stacks worth ticking for a routing: those whose every
// capability the router found. Ticking one it reported absent would only
// block the first preflight. Without a routing the three stay proposed.
export function defaultStacksFor(routing) {
  if (!isObject(routing)) return [...DEFAULT_STACK_KEYS];
  const found = list(routing.candidates)
    .map(record)
    .filter((candidate) => candidate.available === true && typeof candidate.id === "string")
    .map((candidate) => candidate.id);
  return DEFAULT_STACK_KEYS.filter((key) => DEFAULT_STACK_NEEDS[key].every((prefix) => found.some((id) => id.startsWith(prefix))));
}

const STACK_LABELS = {
  "codex-solo": "Codex CLI seul",
  "claude-solo": "Claude Code seul",
  "hermes-codex-claude": "Hermes planifie, Codex construit, Claude vérifie",
  "ollama-local": "Modèle Ollama local",
};

const BLOCKER_LABELS = {
  workstack_not_ready: "Workstack non prête",
  capability_routing_incomplete: "routage incomplet",
  at_least_two_stacks_required: "deux stacks minimum",
  selected_stack_unavailable: "une stack sélectionnée est indisponible",
  missing_planner: "planificateur indisponible",
  missing_worker: "exécutant indisponible",
  missing_independent_verifier: "évaluateur indépendant indisponible",
  starter_not_sealed: "starter non scellé",
  hidden_suite_not_provisioned: "tests cachés non scellés",
  hidden_suite_not_isolated: "suite cachée locale non isolée des workers",
  three_seeds_required_for_scientific_claim: "trois seeds requis pour une affirmation scientifique",
};

const ROLE_LABELS = {
  planner: "Planificateur",
  worker: "Exécutant",
  independent_verifier: "Évaluateur indépendant",
};

const own = (table, key) => (typeof key === "string" && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key);
export const tolvenarStackLabel = (key) => own(STACK_LABELS, key);
export const tolvenarBlockerLabel = (code) => own(BLOCKER_LABELS, code);
export const tolvenarRoleLabel = (role) => own(ROLE_LABELS, role);

const WEIGHTS = [
  ["result", "Résultat", "résultat"],
  ["efficiency", "Efficacité", "efficacité"],
  ["speed", "Vitesse", "vitesse"],
  ["cost", "Coût", "coût"],
];

const EMPTY_TEXT = "Compile d'abord une Workstack puis un routage complet. Tolvenar préparera l'expérience sans l'exécuter.";
const NATIVE_TEXT = "Le compilateur Tolvenar signé est disponible uniquement dans l'application Windows/Linux.";
const BUSY_TEXT = "Vérification du starter, des seeds, des budgets et de l'indépendance. Aucun agent ou test caché n'est lancé.";
const READY_TEXT = "Le préflight appliquera exactement le même starter, les mêmes règles, seeds, viewports, permissions et budgets à chaque stack.";
const TWO_STACKS_TEXT = "Sélectionne au moins deux stacks pour former une comparaison.";
const LOCAL_MODEL_TEXT = "Sélectionne un modèle Ollama installé pour signer la stack locale.";
const SEALED_SUITE_WARNING =
  "Suite privée réservée au holdout Ollama après gel du code ; non fournie au pilote ou à Codex. Familles de checks publiques et vault même-utilisateur : aucune conclusion scientifique autorisée.";
const NO_SUITE_WARNING = "Niveau scientifique : tests cachés non scellés, aucune conclusion scientifique autorisée.";
export const TRUTH_LINE = "Aucun agent lancé · aucun score calculé · aucun vainqueur déclaré · coût inconnu ≠ zéro";
export const COMPILE_REPLY_REFUSAL = "réponse native Tolvenar non conforme au préflight";

// The panel's controls as the page read them: the benchmark, claim and seed
// selectors' values, the ticked stack keys in page order and the local model
// chosen for the local stack ("" when none).
export function compileRequest(controls, plan, routing) {
  const c = record(controls);
  const stacks = list(c.stacks);
  const candidateId = stacks.includes(LOCAL_STACK_KEY) ? String(c.candidateId ?? "") : "";
  return {
    schema: TOLVENAR_COMPILE_REQUEST_SCHEMA,
    benchmark_id: c.benchmark || DEFAULT_BENCHMARK_ID,
    workstack: plan,
    capability_routing: routing,
    claim_level: c.claim || DEFAULT_CLAIM_LEVEL,
    seed_count: Number(c.seeds || DEFAULT_SEED_COUNT),
    candidate_stacks: stacks,
    ollama_candidate_id: candidateId || null,
  };
}

// What must hold before a compile may start, apart from the shell and the busy flag.
export function compileConditions({ plan, routing, stacks, candidateId }) {
  const selected = list(stacks);
  const localReady = !selected.includes(LOCAL_STACK_KEY) || Boolean(candidateId);
  return { inputs: Boolean(plan) && Boolean(routing), twoStacks: selected.length >= 2, localReady };
}

// A reply the page keeps: the right schema, nothing started, an experiment.
export function compileReplyAccepted(reply) {
  const r = record(reply);
  if (r.schema !== TOLVENAR_COMPILE_RESULT_SCHEMA) return false;
  if (r.execution_started || r.agents_started || r.worktrees_created || r.repository_modified) return false;
  return record(r.experiment).schema === TOLVENAR_EXPERIMENT_SCHEMA;
}

const ready = (flag) => (flag === true ? "prêt" : "bloqué");

function stackRow(stack) {
  const s = record(stack);
  const bindings = list(s.bindings).map((binding) => {
    const b = record(binding);
    const candidate = record(b.candidate);
    return `${tolvenarRoleLabel(b.role)} : ${b.candidate && candidate.label !== undefined && candidate.label !== null ? candidate.label : "indisponible"}`;
  });
  const available = s.available === true;
  const blockers = list(s.blockers).map(tolvenarBlockerLabel);
  return {
    available,
    label: String(tolvenarStackLabel(typeof s.key === "string" ? s.key : "stack")),
    bindings: bindings.length ? bindings.join(" · ") : "Aucune affectation",
    state: available ? "protocole attribué" : blockers.length ? blockers.join(" · ") : "bloquée",
  };
}

// The result box of a kept compile result: summary, score cards, warnings,
// one row per stack and the closing line.
export function experimentResultView(result) {
  const experiment = record(record(result).experiment);
  const protocol = record(experiment.protocol);
  const readiness = record(experiment.readiness);
  const weights = record(record(protocol.score_policy).weights_percent);
  const blockers = list(readiness.blockers).map(tolvenarBlockerLabel);
  const suiteStatus = record(protocol.hidden_suite).status;
  return {
    summary: [
      experiment.experiment_id ? String(experiment.experiment_id) : "Expérience Tolvenar",
      `${record(experiment.benchmark).id || DEFAULT_BENCHMARK_ID} · ${list(protocol.seeds).length} seed(s) · ${record(protocol.starter).status === "sealed" ? "starter scellé" : "starter non scellé"}`,
      `Exploratoire ${ready(readiness.exploratory_ready)} · scientifique ${ready(readiness.scientific_ready)}`,
    ],
    weights: WEIGHTS.map(([key, label]) => [label, `${weights[key] ?? 0}%`]),
    warnings: [
      blockers.length ? `Bloqué : ${blockers.join(" · ")}` : null,
      suiteStatus === "locally_sealed" ? SEALED_SUITE_WARNING : suiteStatus === "sealed" ? null : NO_SUITE_WARNING,
    ].filter(Boolean),
    stacks: list(experiment.candidate_stacks).map(stackRow),
    truth: TRUTH_LINE,
  };
}

// What the panel shows: the state line, the box (text, failure, or the
// result view), and which buttons are disabled.
export function experimentPanelView({ native, plan, routing, busy, error, result, stacks, candidateId }) {
  const met = compileConditions({ plan, routing, stacks, candidateId });
  const kept = record(result);
  const buttons = {
    compileDisabled: !native || busy === true || !met.inputs || !met.twoStacks || !met.localReady,
    copyDisabled: !kept.experiment,
    clearDisabled: busy === true || (!result && !error),
  };
  const view = (label, box) => ({ ...buttons, label, empty: true, ...box });
  if (!met.inputs) return view(plan ? "routage requis" : "Workstack requise", { text: EMPTY_TEXT });
  if (!native && kept.test_mode !== true) return view("app native requise", { text: NATIVE_TEXT });
  if (busy) return view("préflight local", { text: BUSY_TEXT });
  if (error) return view("préflight refusé", { failure: ["Expérience non préparée", error] });
  if (!result) {
    if (!met.twoStacks) return view("deux stacks requises", { text: TWO_STACKS_TEXT });
    if (!met.localReady) return view("modèle local requis", { text: LOCAL_MODEL_TEXT });
    return view("prêt à préparer", { text: READY_TEXT });
  }
  const readiness = record(record(kept.experiment).readiness);
  const label = readiness.selected_claim_ready === true ? `${record(kept.experiment).claim_level === "scientific" ? "scientifique" : "exploratoire"} prêt` : "préflight bloqué";
  return { ...buttons, label, empty: false, result: experimentResultView(result) };
}

// The Markdown protocol of a compile result; "" without an experiment.
// `later` holds what the later benchmark panels accepted: the sandbox
// receipt and whether it matches this experiment, the isolation, runtime,
// pilot and candidate results (null when a panel holds nothing).
export function experimentMarkdown(result, later = {}) {
  const experiment = record(result).experiment;
  if (!experiment || typeof experiment !== "object") return "";
  const e = record(experiment);
  const protocol = record(e.protocol);
  const readiness = record(e.readiness);
  const weights = record(record(protocol.score_policy).weights_percent);
  const l = record(later);
  const sealedSuite = record(protocol.hidden_suite).status === "locally_sealed";
  const isolation = record(l.isolation);
  const candidate = l.candidate ? record(l.candidate) : null;
  const seeds = list(protocol.seeds);
  const blockers = list(readiness.blockers).map(tolvenarBlockerLabel);
  const lines = [
    `# Tolvenar · ${record(e.benchmark).id || "Vodavo Dizu v1"}`,
    "",
    `- Expérience : ${e.experiment_id || "non identifiée"}`,
    `- Niveau demandé : ${e.claim_level === "scientific" ? "scientifique" : "exploratoire"}`,
    `- Seeds identiques : ${seeds.length ? seeds.join(", ") : "aucune"}`,
    `- Starter scellé : ${record(protocol.starter).status === "sealed" ? "oui" : "non"}`,
    `- Tests holdout scellés : ${sealedSuite ? "oui, dans le vault local" : "non"}`,
    `- Suite privée locale : ${sealedSuite ? "lue seulement après gel du code, familles de checks publiques" : "absente"}`,
    `- Préflight exploratoire : ${ready(readiness.exploratory_ready)}`,
    `- Préflight scientifique : ${ready(readiness.scientific_ready)}`,
    `- Workspaces frais : ${l.sandboxMatches === true ? `${record(l.sandboxReceipt).workspaces_total ?? 0} préparés, sans exécution` : "non préparés pour ce préflight"}`,
    `- Backend d'isolation : ${record(isolation.readiness).isolation_backend_ready === true ? `${isolation.selected_backend} (canari vérifié)` : "non vérifié"}`,
    `- Chromium isolé : ${record(record(l.runtime).readiness).runtime_ready === true ? "canari headless vérifié sans réseau" : "non vérifié"}`,
    `- Pilote technique isolé : ${l.pilot ? "worker de référence + évaluateur visible vérifiés" : "non exécuté"}`,
    `- Candidat Ollama local : ${candidate ? `${record(candidate.candidate).model_ref} généré, structure 7/7, visible 39/39, holdout 5/5` : "non exécuté"}`,
    `- Stack candidate exécutée : ${candidate ? "oui, adaptateur local prompt-only" : "non"}`,
    `- Blocages : ${blockers.length ? blockers.join(" ; ") : "aucun"}`,
    `- Score : ${WEIGHTS.map(([key, , word]) => `${word} ${weights[key] ?? 0}%`).join(" · ")}`,
    "- Coût inconnu traité comme zéro : non",
    "- Agent CLI candidat lancé : non",
    `- Modèle local candidat lancé : ${candidate ? "oui" : "non"}`,
    "- Scores calculés : non",
    "- Vainqueur déclaré : non",
    "",
    "## Stacks candidates",
    ...list(e.candidate_stacks).map((stack) => {
      const s = record(stack);
      const state = s.available === true ? "disponible" : `bloquée (${list(s.blockers).map(tolvenarBlockerLabel).join(", ")})`;
      return `- ${tolvenarStackLabel(typeof s.key === "string" ? s.key : "stack")} : ${state}`;
    }),
    "",
    `Protocole SHA-256 : ${e.protocol_digest || "non disponible"}`,
    `Expérience SHA-256 : ${record(e.integrity).digest || "non disponible"}`,
  ];
  return lines.join("\n");
}

// What taking the prepared experiment away means, said where the user took
// the step that did it: what went and why (`cause`), and what to do (`next`).
/** @typedef {{ cause: string, next: string }} ExperimentDrop */
const PREPARE_AGAIN = "Prépare-la à nouveau (« Préparer l'expérience »), puis « Préparer les espaces ».";
/** @type {ExperimentDrop} */
export const EXPERIMENT_DROPPED_BY_SEAL = Object.freeze({
  cause: "Expérience Tolvenar retirée avec son pilote et ses runs : elle a été préparée avant la suite cachée scellée, que son protocole ne cite pas.",
  next: PREPARE_AGAIN,
});
/** @type {ExperimentDrop} */
export const EXPERIMENT_DROPPED_BY_SUITE_CLEARED = Object.freeze({
  cause: "Expérience Tolvenar retirée avec son pilote et ses runs : la suite cachée qu'elle cite est effacée.",
  next: "Scelle une suite, puis prépare l'expérience à nouveau.",
});
const CHANGED_CONTROLS = Object.freeze({
  tolvenarBenchmark: "Benchmark changé",
  tolvenarClaimLevel: "Niveau de preuve changé",
  tolvenarSeedCount: "Nombre de seeds changé",
  tolvenarStacks: "Choix des stacks changé",
  tolvenarCandidateModel: "Modèle Ollama changé",
});

// A change of the control `id` that took a prepared experiment away.
/** @param {string} id @returns {ExperimentDrop} */
export function experimentDroppedByChange(id) {
  const what = CHANGED_CONTROLS[id] ?? "Réglage changé";
  return { cause: `${what} : l'expérience Tolvenar préparée est retirée avec son pilote et ses runs, car elle signait le choix précédent.`, next: PREPARE_AGAIN };
}

/** @param {ExperimentDrop} drop */
export const experimentDropSentence = (drop) => `${drop.cause} ${drop.next}`;
