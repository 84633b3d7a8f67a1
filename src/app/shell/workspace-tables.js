// @ts-check
// The workspace's fixed tables (tabs, their sections, deep-link features,
// storage keys) and the pure rules that read them. No document access here,
// so node tests drive every restore and step case directly.

export const WORKSPACE_TAB_STORAGE_KEY = "kelvanor-local-tarvelo-workspace-tab";
export const UI_MODE_STORAGE_KEY = "kelvanor-local-tarvelo-ui-mode";
export const WORKSPACE_SECTION_STORAGE_KEY = "kelvanor-local-tarvelo-workspace-sections";
export const WORKSPACE_LAYOUT_VERSION_KEY = "kelvanor-local-tarvelo-workspace-layout-version";
export const WORKSPACE_LAYOUT_VERSION = "focused-workspaces-2026-07-28";
export const WORKSPACE_SECTION_ALL = "__all__";

export const WORKSPACE_TABS = Object.freeze(["overview", "machine", "models", "tests", "assistant", "workflows", "account"]);

export const WORKSPACE_TITLES = Object.freeze({
  overview: "Accueil",
  machine: "Machine",
  models: "Modèles",
  tests: "Tests",
  assistant: "Assistant",
  workflows: "Atelier IA",
  account: "Compte",
});

export const WORKSPACE_SUBTITLES = Object.freeze({
  overview: "Décider quoi faire",
  machine: "Comprendre le matériel",
  models: "Choisir et gérer",
  tests: "Mesurer localement",
  assistant: "Utiliser les modèles",
  workflows: "Composer et prouver",
  account: "Sauver et partager",
});

export const WORKSPACE_PREREQUISITES = Object.freeze({
  overview: "",
  machine: "Identifiez le matériel avant d'interpréter les limites et les upgrades.",
  models: "Détectez le matériel et Ollama avant de choisir ou gérer les modèles.",
  tests: "Détectez Ollama et les modèles installés avant de lancer une mesure locale.",
  assistant: "Choisissez un modèle local ou vérifiez le runtime agentique avant de l'utiliser.",
  workflows: "Créez d'abord un profil machine fiable avant de composer ou partager une capacité.",
  account: "Analysez la machine avant de sauvegarder un bilan ou signaler un résultat.",
});

const sections = (pairs) => Object.freeze(pairs.map(([label, selector]) => Object.freeze({ label, selector })));

export const WORKSPACE_SECTIONS = Object.freeze({
  overview: sections([
    ["Bilan machine", ".readiness-panel"],
    ["Verdict immédiat", ".verdict-panel"],
  ]),
  machine: sections([
    ["Matériel détecté", ".machine-panel"],
    ["Capacité IA", ".verdict-panel"],
    ["IA Image", ".image-readiness-panel"],
    ["Guides d'achat", ".buying-panel"],
    ["Preuve terrain", ".field-test-panel"],
    ["Simuler un upgrade", ".upgrade-digital-twin-panel"],
    ["Actions recommandées", ".action-panel"],
    ["Résumé à partager", ".decision-panel"],
  ]),
  models: sections([
    ["Modèles compatibles", ".models-panel"],
    ["Prochain palier", ".next-panel"],
    ["Nouveaux modèles", ".new-models-panel"],
    ["Catalogues", ".catalog-panel"],
    ["Modèles installés", ".installed-panel"],
    ["Commandes Ollama", ".commands-panel"],
  ]),
  tests: sections([
    ["Choisir un modèle", ".prepare-panel"],
    ["Premier test", ".first-test-panel"],
    ["Comparer des modèles", ".arena-panel"],
    ["Tester un besoin privé", ".private-workload-panel"],
    ["Suivre une opération", ".operation-panel"],
    ["Mesurer un modèle", ".benchmark-panel"],
    ["Optimiser les réglages", ".model-autopilot-panel"],
    ["Suivre les performances", ".flight-recorder-panel"],
    ["Deux machines", ".private-machine-comparison-panel"],
    ["Historique des mesures", ".benchmark-history-panel"],
  ]),
  assistant: sections([
    ["Améliorer un prompt", ".nivalune-panel"],
    ["Diagnostiquer un agent", ".agent-runtime-doctor-panel"],
    ["Prompts sauvegardés", ".prompt-library-panel"],
    ["Parler à un modèle", ".chat-panel"],
    ["Exporter la mémoire", ".memory-panel"],
  ]),
  workflows: sections([
    ["Composer le plan", ".workstack-composer-panel"],
    ["Lire un board", ".board-observer-panel"],
    ["Affecter les rôles", ".capability-router-panel"],
    ["Comparer des stacks", ".tolvenar-panel"],
    ["Lancer le pilote Codex", ".workstack-arena-panel"],
    ["Vérifier les preuves", ".evidence-ledger-panel"],
    ["Créer l'instantané IA", ".capability-passport-panel"],
    ["Connecter une IA", ".local-capability-bridge-panel"],
    ["Autoriser une action IA", ".local-action-lane-panel"],
    ["Préparer Drelmont", ".drelmont-bridge-panel"],
  ]),
  account: sections([
    ["Sauvegarde Kelvanor", ".account-panel"],
    ["Bilan machine", ".readiness-panel"],
    ["Signaler un problème", ".feedback-panel"],
    ["Historique local", ".history-panel"],
  ]),
});

const feature = (tab, panel, target, focus, label) => Object.freeze({ tab, panel, target, focus, label });

export const WORKSPACE_FEATURES = Object.freeze({
  recommendation: feature("tests", ".prepare-panel", ".recommendation-engine-card", "[data-run-recommendation]", "Comparaison par usage"),
  arena: feature("tests", ".arena-panel", ".arena-panel", "#runArenaBtn", "Arena locale"),
  autopilot: feature("tests", ".model-autopilot-panel", ".model-autopilot-panel", "#runModelAutopilotBtn", "Réglages Ollama"),
  flight: feature("tests", ".flight-recorder-panel", ".flight-recorder-panel", "#saveFlightReferenceBtn", "Suivi des performances"),
  benchmark: feature("tests", ".benchmark-panel", ".benchmark-panel", "#benchmarkModelInput", "Benchmark local"),
  nivalune: feature("assistant", ".nivalune-panel", ".nivalune-panel", "#nivaluneInput", "Amélioration du prompt"),
  readiness: feature("overview", ".readiness-panel", "#readinessBox", "#readinessBox", "Bilan machine"),
  digital_twin: feature("machine", ".upgrade-digital-twin-panel", ".upgrade-digital-twin-panel", "#simulateDigitalTwinBtn", "Simulation d'upgrade"),
  passport: feature("workflows", ".capability-passport-panel", ".capability-passport-panel", "#generateCapabilityPassportBtn", "Instantané de capacités"),
  bridge: feature("workflows", ".local-capability-bridge-panel", ".local-capability-bridge-panel", "#startLocalCapabilityBridgeBtn", "Serveur MCP local"),
  action_lane: feature("workflows", ".local-action-lane-panel", ".local-action-lane-panel", "#startLocalActionLaneBtn", "Actions IA contrôlées"),
  board: feature("workflows", ".board-observer-panel", ".board-observer-panel", "#boardObserverUrl", "Board Observer"),
  workstack: feature("workflows", ".workstack-composer-panel", ".workstack-composer-panel", "#workstackPriority", "Workstack Composer"),
  router: feature("workflows", ".capability-router-panel", ".capability-router-panel", "#capabilityRouterObjective", "Capability Router"),
  workstack_arena: feature("workflows", ".workstack-arena-panel", ".workstack-arena-panel", "#workstackArenaCandidate", "Workstack Arena"),
  tolvenar: feature("workflows", ".tolvenar-panel", ".tolvenar-panel", "#tolvenarBenchmark", "Tolvenar"),
});

const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

export function isWorkspaceTab(name) {
  return typeof name === "string" && WORKSPACE_TABS.includes(name);
}

export function workspaceTabOrDefault(name) {
  return isWorkspaceTab(name) ? name : "overview";
}

export function workspaceSectionsOf(tab) {
  return own(WORKSPACE_SECTIONS, tab) ? WORKSPACE_SECTIONS[tab] : [];
}

export function defaultWorkspaceSection(tab) {
  const list = workspaceSectionsOf(tab);
  return tab === "overview" || list.length === 0 ? WORKSPACE_SECTION_ALL : list[0].selector;
}

export function normalizedWorkspaceSection(tab, selector) {
  if (selector === WORKSPACE_SECTION_ALL) return WORKSPACE_SECTION_ALL;
  if (workspaceSectionsOf(tab).some((entry) => entry.selector === selector)) return selector;
  return defaultWorkspaceSection(tab);
}

export function defaultWorkspaceSectionState() {
  const result = {};
  for (const tab of WORKSPACE_TABS) result[tab] = defaultWorkspaceSection(tab);
  return result;
}

// What a restore does with the stored section map and layout version:
// "none" (leave everything), "reset" (defaults, to be stored with the current
// version) or "apply" (the stored choices that still name a section).
export function restoredWorkspaceSections(storedText, storedVersion) {
  let parsed;
  try {
    parsed = JSON.parse(storedText ?? "{}");
  } catch {
    return { action: "none" };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return { action: "none" };
  if (storedVersion !== WORKSPACE_LAYOUT_VERSION) return { action: "reset", sections: defaultWorkspaceSectionState() };
  const sectionsByTab = defaultWorkspaceSectionState();
  for (const tab of WORKSPACE_TABS) {
    if (!own(parsed, tab)) continue;
    const value = String(parsed[tab]);
    if (value === WORKSPACE_SECTION_ALL || workspaceSectionsOf(tab).some((entry) => entry.selector === value)) {
      sectionsByTab[tab] = value;
    }
  }
  return { action: "apply", sections: sectionsByTab };
}

export function restoredWorkspaceTab(storedTab, storedMode) {
  if (isWorkspaceTab(storedTab)) return storedTab;
  return storedMode === "advanced" ? "models" : "overview";
}

// State of the two step buttons for the shown section of a tab.
export function workspaceStepControls(tab, section) {
  const list = workspaceSectionsOf(tab);
  const index = section === WORKSPACE_SECTION_ALL ? -1 : list.findIndex((entry) => entry.selector === section);
  const previous = index > 0 ? list[index - 1] : null;
  const next = index >= 0 && index < list.length - 1 ? list[index + 1] : null;
  return {
    index,
    prev: { disabled: previous === null, title: previous ? `Afficher ${previous.label}` : "Première section" },
    next: { disabled: next === null, title: next ? `Afficher ${next.label}` : "Dernière section" },
  };
}

// Index to show after a step, or -1 when nothing moves.
export function workspaceStepIndex(tab, section, direction) {
  const list = workspaceSectionsOf(tab);
  if (section === WORKSPACE_SECTION_ALL) return -1;
  const index = list.findIndex((entry) => entry.selector === section);
  if (index < 0) return -1;
  const target = Math.min(list.length - 1, Math.max(0, index + direction));
  return target === index ? -1 : target;
}

// The tab bar's keys: left and right arrows wrap around, Home and End go to
// the ends; any other key is left to the browser (null).
export function workspaceTabKeyTarget(key, index, count) {
  if (count <= 0) return null;
  switch (key) {
    case "ArrowRight":
      return (index + 1) % count;
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
