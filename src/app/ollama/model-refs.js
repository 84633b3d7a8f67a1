// @ts-check
// Model identity and installed state. Every view compares Ollama references
// through these functions, so "qwen3" typed by the user, "qwen3:latest" from
// the scan and a model installed since the scan are seen as one model.
// Functions that read what the page knows of the models take a ModelFacts
// record (or the part of it they read) as their first argument.
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */
// The installed list: what the scan lists and what was installed since. An
// install or a removal changes a working copy of it.
/** @typedef {Pick<ModelFacts, "scan" | "optimisticInstalledModels">} InstalledList */

export function normalizeOllamaRef(value) {
  return String(value ?? "").trim().toLowerCase();
}

function refParts(ref) {
  const pieces = ref.split(":");
  return { base: pieces[0] ?? "", tag: pieces.length > 1 ? pieces[1] : "" };
}

const HERMES_COMMUNITY = "nous-hermes2theta-llama3-8b";
const HERMES_ALIASES = [
  "hermes3:8b",
  "hermes3",
  "velquorin/nous-hermes2theta-llama3-8b:q4",
  "velquorin/nous-hermes2theta-llama3-8b",
];
// "latest" tags that Ollama resolves to one sized tag.
const LATEST_SIZED = { "mistral:latest": "mistral:7b", "qwen2.5:latest": "qwen2.5:7b", "llama3.1:latest": "llama3.1:8b" };

// The names a model is also known under. The relation it induces is
// symmetric but deliberately not transitive: "mistral" matches
// "mistral:latest", which matches "mistral:7b", but "mistral" is not "mistral:7b".
export function ollamaRefAliases(value) {
  const ref = normalizeOllamaRef(value);
  if (!ref) return [];
  const aliases = [ref];
  const { base, tag } = refParts(ref);
  if (base && (tag === "" || tag === "latest")) aliases.push(base);
  if (LATEST_SIZED[ref]) aliases.push(LATEST_SIZED[ref]);
  if (ref === "hermes3:8b" || ref.includes(HERMES_COMMUNITY)) aliases.push(...HERMES_ALIASES);
  return [...new Set(aliases)];
}

export function sameOllamaModel(left, right) {
  const leftAliases = ollamaRefAliases(left);
  if (!leftAliases.length) return false;
  const rightAliases = new Set(ollamaRefAliases(right));
  return leftAliases.some((alias) => rightAliases.has(alias));
}

// "<name>:<tag>" of an installed record, or the name alone without a tag.
export function modelLabel(model) {
  const name = model?.name || model?.model_name || model?.model || "modèle";
  const tag = model?.tag || model?.model_tag;
  return tag ? `${name}:${tag}` : String(name);
}

// One alias index per installed-model list. A render asks "is this model
// installed?" and "under which name?" for every candidate, so walking the
// whole list for each question made a render quadratic in the installed
// models. The index maps every alias to the positions that carry it and is
// built once per list: the page only ever replaces such a list or appends to
// it, so the list's identity and length name its content.
const builtIndexes = new WeakMap();

function buildIndex(list, refOf) {
  const refs = list.map((item) => refOf(item) || "");
  const positions = new Map();
  refs.forEach((ref, position) => {
    for (const alias of ollamaRefAliases(ref)) {
      const at = positions.get(alias);
      if (at) at.push(position);
      else positions.set(alias, [position]);
    }
  });
  // Positions of the entries that share an alias with `ref`, in list order.
  const matches = (ref) => {
    const found = ollamaRefAliases(ref).flatMap((alias) => positions.get(alias) || []);
    return found.length > 1 ? [...new Set(found)].sort((a, b) => a - b) : found;
  };
  return {
    aliases: () => positions.keys(),
    has: (ref) => ollamaRefAliases(ref).some((alias) => positions.has(alias)),
    // The first listed reference that names the same model, or "".
    first: (ref) => {
      const [position] = matches(ref);
      return position === undefined ? "" : refs[position];
    },
    // The entries that name the same model, in list order.
    entries: (ref) => matches(ref).map((position) => list[position]),
  };
}

const EMPTY_INDEX = buildIndex([], () => "");

// `refOf` turns one entry into its reference: pass one stable function per
// kind of list, so that every caller shares the list's index.
export function installedIndex(list, refOf) {
  if (!Array.isArray(list)) return EMPTY_INDEX;
  let byReader = builtIndexes.get(list);
  if (!byReader) {
    byReader = new Map();
    builtIndexes.set(list, byReader);
  }
  const hit = byReader.get(refOf);
  if (hit && hit.length === list.length) return hit.index;
  const index = buildIndex(list, refOf);
  byReader.set(refOf, { length: list.length, index });
  return index;
}

const scanModelRef = (model) => (model && typeof model === "object" ? normalizeOllamaRef(modelLabel(model)) : "");

/** @param {Pick<ModelFacts, "scan">} facts */
export function scanIndex(facts) {
  return installedIndex(facts?.scan?.installed_models, scanModelRef);
}

/** @param {Pick<ModelFacts, "optimisticInstalledModels">} facts */
function optimisticIndex(facts) {
  return installedIndex(facts?.optimisticInstalledModels, normalizeOllamaRef);
}

/** @param {InstalledList} facts */
export function installedOllamaRefs(facts, { includeOptimistic = true } = {}) {
  const aliases = new Set(scanIndex(facts).aliases());
  if (includeOptimistic) for (const alias of optimisticIndex(facts).aliases()) aliases.add(alias);
  return aliases;
}

// The first installed model whose name holds one of the patterns and none of
// the excluded ones, "" when none does.
/** @param {InstalledList} facts */
export function installedModelForPatterns(facts, patterns, { exclude = [] } = {}) {
  const matches = (alias, list) => list.some((pattern) => alias.includes(String(pattern).toLowerCase()));
  for (const alias of installedOllamaRefs(facts)) {
    if (matches(alias, patterns) && !matches(alias, exclude)) return alias;
  }
  return "";
}

/** @param {InstalledList} facts */
export function isOllamaModelInstalled(facts, ref) {
  return scanIndex(facts).has(ref) || optimisticIndex(facts).has(ref);
}

/** @param {Pick<ModelFacts, "scan">} facts */
export function isOllamaModelInstalledInScan(facts, ref) {
  return scanIndex(facts).has(ref);
}

export function preferredInstallRef(value) {
  const ref = normalizeOllamaRef(value);
  return ref.includes(HERMES_COMMUNITY) ? "hermes3:8b" : ref;
}

/** @param {InstalledList} facts */
export function installedOllamaCanonicalRef(facts, value) {
  const ref = normalizeOllamaRef(value);
  if (!ref) return "";
  return scanIndex(facts).first(ref) || optimisticIndex(facts).first(ref);
}

/** @param {InstalledList} facts */
export function ollamaActionRef(facts, value) {
  const preferred = preferredInstallRef(value);
  if (!preferred) return "";
  return installedOllamaCanonicalRef(facts, preferred) || preferred;
}

/** @param {Pick<ModelFacts, "installingModels">} facts */
function installingKeys(facts) {
  const installs = facts?.installingModels;
  return installs && typeof installs === "object" ? Object.keys(installs) : [];
}

/** @param {Pick<ModelFacts, "installingModels">} facts */
export function isOllamaModelInstalling(facts, ref) {
  return installingKeys(facts).some((key) => sameOllamaModel(key, ref));
}

/** @param {Pick<ModelFacts, "installingModels">} facts */
export function hasActiveInstall(facts) {
  return installingKeys(facts).length > 0;
}

// Records a finished install before the next scan confirms it. Returns true
// when the scan's list changed, so the caller can drop results that were
// computed from the old list.
/** @param {InstalledList} work */
export function markOllamaModelInstalled(work, value) {
  const ref = preferredInstallRef(value);
  if (!ref) return false;
  if (!work.scan) work.scan = { installed_models: [] };
  if (!Array.isArray(work.scan.installed_models)) work.scan.installed_models = [];
  if (!Array.isArray(work.optimisticInstalledModels)) work.optimisticInstalledModels = [];
  const already = isOllamaModelInstalled(work, ref);
  if (!work.optimisticInstalledModels.some((item) => normalizeOllamaRef(item) === ref)) {
    work.optimisticInstalledModels.push(ref);
  }
  if (already) return false;
  work.scan.installed_models.push(installedSinceScanRecord(ref));
  return true;
}

/** @param {InstalledList} work */
export function unmarkOllamaModelInstalled(work, value) {
  const ref = normalizeOllamaRef(value);
  if (Array.isArray(work.optimisticInstalledModels)) {
    work.optimisticInstalledModels = work.optimisticInstalledModels.filter((item) => !sameOllamaModel(item, ref));
  }
  if (Array.isArray(work.scan?.installed_models)) {
    work.scan.installed_models = work.scan.installed_models.filter((model) => !sameOllamaModel(modelLabel(model), ref));
  }
}

// The record a model installed since the scan adds to the scan's list, in
// the scan's own members.
/** @param {string} ref */
export function installedSinceScanRecord(ref) {
  return { model_name: ref, runtime: "ollama" };
}
