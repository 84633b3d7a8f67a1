// @ts-check
// The page's long machine note: its YAML front matter, the report-based
// sections (vault index, manifest, local context, agent rules, machine card,
// decisions) and the join of every section. Pure: each builder takes the
// readiness report (and the decision pack) it reads, so the note can be
// checked line by line under node.
import { isObject, list, textOf } from "../shell/values.js";
import { confidenceLabel } from "../shell/confidence-text.js";


export const MEMORY_SOURCE = "kelvanor-local-tarvelo";
export const MEMORY_SEPARATOR = "\n\n---\n\n";

const rec = (value) => (isObject(value) ? value : {});

// Front matter: every field that holds something, as a quoted JSON string so
// a number stays text and a line break cannot open a new key. Ends with a
// line feed, or is empty when no field holds anything.
export function memoryYaml(fields) {
  const lines = Object.entries(rec(fields))
    .filter(([, value]) => value !== undefined && value !== null && value !== "")
    .map(([key, value]) => `${key}: ${JSON.stringify(String(value))}`);
  return lines.length ? ["---", ...lines, "---", ""].join("\n") : "";
}

// The sections in their order, the empty ones left out.
export function joinMemorySections(sections) {
  return list(sections)
    .map((value) => textOf(value))
    .filter((section) => section !== "")
    .join(MEMORY_SEPARATOR);
}

const hasScore = (report) => typeof report?.score === "number";
const scoreText = (report) => (hasScore(report) ? `${report.score}/100` : "non calculé");
const machineOf = (report) => rec(report?.machine);
const recommendedRef = (report) => textOf(rec(report?.recommended_model).ref);
const nextItems = (report) => list(report?.next).map((value) => textOf(value));

const machineFacts = (machine) => [
  `- CPU: ${textOf(machine.cpu)}`,
  `- RAM: ${textOf(machine.ram)}`,
  `- GPU: ${textOf(machine.gpu)}`,
  `- VRAM: ${textOf(machine.vram)}`,
  `- OS: ${textOf(machine.os)}`,
  `- Ollama: ${textOf(machine.ollama)}`,
];

const bullets = (items, fallback) => (items.length ? items.map((item) => `- ${item}`) : [fallback]);

const INDEX_FILES = [
  ["MEMORY.md", "décisions utiles, prochaine action, résumé exploitable."],
  ["MANIFESTE.md", "liste des fichiers exportés et règle de mémoire."],
  ["00-Machine.md", "machine, runtimes, RAM, GPU, VRAM et état Ollama."],
  ["01-Modeles-compatibles.md", "modèles recommandés et compatibles."],
  ["02-Modeles-installes.md", "modèles Ollama déjà présents localement."],
  ["03-Benchmarks.md", "mesures locales, erreurs et lecture Arena."],
  ["10-Journal-tarvelo.md", "journal complet, dont les preuves privées sans contenu brut."],
  ["HERMES.md", "rôle Hermes Agent, limites et actions confirmées."],
];

export function memoryVaultIndex(report) {
  const machine = machineOf(report);
  const front = memoryYaml({
    type: "index",
    source: MEMORY_SOURCE,
    generated_at: report?.generated_at,
    machine: machine.name,
    score: hasScore(report) ? report.score : null,
  });
  return (
    front +
    [
      "# MEMORY - Kelvanor Local Tarvelo",
      "",
      "## Résumé utile",
      "",
      `- Machine: ${textOf(machine.gpu)} · ${textOf(machine.vram)} VRAM · ${textOf(machine.ram)} RAM`,
      `- Score: ${scoreText(report)}`,
      `- Modèle test: ${textOf(report?.test_model)}`,
      `- Modèle suivant: ${recommendedRef(report) || "à déterminer"}`,
      `- Rapport partagé: ${textOf(report?.share_url) || "non partagé"}`,
      "",
      "## Fichiers logiques du vault",
      "",
      ...INDEX_FILES.map(([file, purpose]) => `- \`${file}\`: ${purpose}`),
      "",
      "## Prochaine action",
      "",
      ...bullets(nextItems(report).slice(0, 4), "- Lancer un benchmark local."),
    ].join("\n")
  );
}

const MANIFEST_FILES = [
  ["INDEX.md", "sommaire du vault et liens vers les fiches utiles"],
  ["MANIFESTE.md", "inventaire des fichiers exportés et règles de mémoire locale"],
  ["00-Machine.md", "fiche matérielle CPU/RAM/GPU/VRAM et runtime"],
  ["01-Modeles-compatibles.md", "modèles recommandés et compatibles avec la machine"],
  ["02-Modeles-installes.md", "modèles Ollama déjà présents localement"],
  ["03-Benchmarks.md", "mesures locales, latence, tokens/s et erreurs éventuelles"],
  ["04-Achats-guides.md", "upgrades utiles seulement si un blocage est prouvé"],
  ["05-Dialogues-locaux.md", "réponses locales sauvegardées depuis le dialogue"],
  ["06-Dossier-configuration.md", "dossier technique contextualisé par la machine"],
  ["07-Rapport-partageable.md", "résumé court prêt à copier ou partager"],
  ["08-Fiches-modeles.md", "forces, usages et limites des modèles"],
  ["09-Catalogues-Kelvanor.md", "versions des catalogues modèles/upgrades"],
  ["10-Journal-tarvelo.md", "journal complet Sarvolen et preuves privées sans contenu brut"],
  ["MEMORY.md", "mémoire principale exploitable par Obsidian ou un agent local"],
  ["HERMES.md", "règles Hermes Agent et garde-fous d'action"],
];

export function memoryVaultManifest(report) {
  const front = memoryYaml({
    type: "vault_manifest",
    source: MEMORY_SOURCE,
    generated_at: report?.generated_at,
    machine: machineOf(report).name,
  });
  return (
    front +
    [
      "# Manifeste vault Obsidian",
      "",
      "Ce manifeste décrit les fichiers exportés par Kelvanor Local Tarvelo. Il évite de transformer Sarvolen en simple bloc de logs.",
      "",
      "## Fichiers exportés",
      "",
      ...MANIFEST_FILES.map(([file, purpose]) => `- [[${file}]] - ${purpose}`),
      "",
      "## Règle de mémoire",
      "",
      "- Garder les preuves utiles : machine, modèles, benchmarks, décisions, prompts et dialogues validés.",
      "- Ne pas envoyer de conversations personnelles au compte Kelvanor sans action explicite.",
      "- Utiliser Hermes pour résumer et relier les notes, pas pour agir sans confirmation.",
    ].join("\n")
  );
}

export function localContextMemory(report) {
  const machine = machineOf(report);
  const front = memoryYaml({ type: "local_context", source: MEMORY_SOURCE, machine: machine.name, gpu: machine.gpu, ollama: machine.ollama });
  const models = list(report?.models)
    .map(rec)
    .map((model) => `- ${textOf(model.title)}: ${textOf(model.command) || "commande absente"} - ${textOf(model.reason)}`);
  const upgrades = list(report?.upgrades)
    .map(rec)
    .map((upgrade) => `- ${textOf(upgrade.title)}: ${textOf(upgrade.reason) || "à vérifier"}`);
  return (
    front +
    [
      "# LOCAL_CONTEXT - Machine IA locale",
      "",
      ...machineFacts(machine),
      "",
      "## Modèles à retenir",
      "",
      ...(models.length ? models : ["- Aucun modèle conseillé dans ce rapport."]),
      "",
      "## Upgrades",
      "",
      ...(upgrades.length ? upgrades : ["- Aucun upgrade prioritaire."]),
    ].join("\n")
  );
}

function nivaluneText(report) {
  const nivalune = report?.nivalune;
  return isObject(nivalune) ? `${textOf(nivalune.before_score)}/100 -> ${textOf(nivalune.after_score)}/100` : "non lancé";
}

export function hermesAgentMemory(report) {
  const machine = machineOf(report);
  const recommended = rec(report?.recommended_model);
  const front = memoryYaml({
    type: "hermes_agent",
    source: MEMORY_SOURCE,
    model: textOf(recommended.ref) || "hermes",
    status: recommended.installed === true ? "installed" : "candidate",
  });
  return (
    front +
    [
      "# HERMES - Agent local contrôlé",
      "",
      "Hermes doit rester le copilote local du tarvelo : mémoire, décisions, notes projet et actions confirmées.",
      "",
      "## Règles",
      "",
      "- Lire le contexte machine et les benchmarks avant de recommander un modèle.",
      "- Proposer une mémoire candidate avant écriture dans Obsidian.",
      "- Demander confirmation avant installation, suppression, sync ou publication.",
      "- Ne pas générer ni backtester de stratégies financières dans Kelvanor.",
      "",
      "## Contexte actuel",
      "",
      `- Machine: ${textOf(machine.gpu)} · ${textOf(machine.vram)} VRAM`,
      `- Meilleur modèle mémoire: ${textOf(rec(report?.arena).memory) || textOf(recommended.ref) || "à tester"}`,
      `- Nivalune, grille heuristique: ${nivaluneText(report)}`,
    ].join("\n")
  );
}

export function memoryMachineCard(report) {
  const machine = machineOf(report);
  const front = memoryYaml({
    type: "machine",
    source: MEMORY_SOURCE,
    machine: machine.name,
    gpu: machine.gpu,
    vram: machine.vram,
    score: hasScore(report) ? report.score : null,
  });
  return (
    front +
    [
      "# Fiche machine Kelvanor",
      "",
      `- Machine: ${textOf(machine.name)}`,
      ...machineFacts(machine),
      `- Score IA locale: ${scoreText(report)}`,
      "",
      "## Décision",
      "",
      textOf(report?.verdict) || "Diagnostic non calculé.",
      "",
      "## Prochaine action",
      "",
      ...bullets(nextItems(report).slice(0, 5), "- Lancer un benchmark local puis sauvegarder le rapport."),
    ].join("\n")
  );
}

function twinLine(report) {
  const twin = report?.upgrade_digital_twin;
  if (!isObject(twin)) return "- Digital Twin: non calculé";
  return `- Digital Twin: ${textOf(rec(twin.decision).label)} · ${textOf(rec(twin.compatibility).status)}`;
}

function keptModelLine(engine) {
  const winner = engine?.winner;
  if (!isObject(winner)) return "";
  return `- Modèle à garder: ${textOf(winner.model)} (${textOf(winner.score)}/100, confiance ${confidenceLabel(engine.confidence)})`;
}

function packUpgradeLine(upgrade) {
  const item = rec(upgrade);
  const price = textOf(item.price);
  return `- ${textOf(item.label)}${price ? ` (${price})` : ""}: ${textOf(item.reason) || "à vérifier"}`;
}

// `pack` is the decision pack of the current verdict (its `upgrades` hold
// `label`, `price` and `reason`).
export function memoryDecisionCard(report, pack) {
  const engine = isObject(report?.recommendation_engine) ? report.recommendation_engine : null;
  const upgrades = list(rec(pack).upgrades).slice(0, 4).map(packUpgradeLine);
  return [
    "# Décisions et prochaines actions",
    "",
    "## Décisions",
    "",
    `- Modèle test: ${textOf(report?.test_model) || "qwen3:0.6b"}`,
    `- Deuxième modèle: ${recommendedRef(report) || "non déterminé"}`,
    `- Recommandation mesurée: ${textOf(engine?.verdict) || "non lancée"}`,
    keptModelLine(engine),
    twinLine(report),
    `- Nivalune, grille heuristique: ${nivaluneText(report)}`,
    `- Rapport partagé: ${textOf(report?.share_url) || "non partagé"}`,
    "",
    "## Actions à faire",
    "",
    ...bullets(nextItems(report), "- Sauvegarder la machine puis relancer un benchmark avec un modèle plus sérieux."),
    "",
    "## Dossier de configuration utile",
    "",
    ...(upgrades.length ? upgrades : ["- Aucun achat prioritaire calculé."]),
  ].join("\n");
}
