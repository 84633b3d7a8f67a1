// @ts-check
// Reading the maker's verdict and ranking its models. The verdict is outside
// data: every key is optional, several names are tried for each list, and a
// wrong type counts as absent, so a changed service never breaks the page.
import { refsMatch, twinDecisionKey } from "../machine/context.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { TEST_MODEL, effectiveModelMemory, isConstrainedLegacy, lower, needsStarterProof, vramOf } from "../machine/scan-facts.js";
import { BLOCKED_LIST_KEYS, MODEL_LIST_KEYS, firstFilledList } from "../ollama/model-scan-facts.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export function verdictOf(reply) {
  if (!isObject(reply)) return {};
  return isObject(reply.compatibility) ? reply.compatibility : reply;
}

function scoreValue(value) {
  if (finiteNumber(value) !== null) return value;
  if (isObject(value) && finiteNumber(value.score) !== null) return value.score;
  return null;
}

export function verdictScore(verdict) {
  if (!isObject(verdict)) return null;
  const score = scoreValue(verdict.score);
  return score !== null ? score : scoreValue(verdict.compatibility_score);
}

export function verdictText(verdict) {
  if (!isObject(verdict)) return "";
  for (const key of ["summary", "verdict", "recommendation"]) {
    if (typeof verdict[key] === "string" && verdict[key]) return verdict[key];
  }
  if (isObject(verdict.score)) {
    for (const key of ["summary", "label"]) {
      if (typeof verdict.score[key] === "string" && verdict.score[key]) return verdict.score[key];
    }
  }
  return "";
}

function firstArray(verdict, keys) {
  if (!isObject(verdict)) return [];
  for (const key of keys) if (Array.isArray(verdict[key])) return verdict[key];
  return [];
}

export const compatibleEntries = (verdict) => firstFilledList(verdict, MODEL_LIST_KEYS);
export const blockedEntries = (verdict) => firstFilledList(verdict, BLOCKED_LIST_KEYS);
export const newEntries = (verdict) => firstFilledList(verdict, ["new", "new_models"]);
export const upgradeEntries = (verdict) => firstArray(verdict, ["upgrades", "recommended_upgrades", "shopping_list"]);

export function modelTitle(entry) {
  if (typeof entry === "string") return entry;
  if (!isObject(entry)) return "";
  return stringOnly(entry.name) || stringOnly(entry.model_name) || stringOnly(entry.model);
}

// A model's title with its reference after " · ", or the title alone when
// it already names the reference ("llama3.2:1b 1B", never followed by
// "llama3.2:1b" again); the reference alone without a title.
export function modelTitleWithRef(entry, ref) {
  const title = modelTitle(entry);
  if (!title || !ref) return title || stringOnly(ref);
  return title.toLowerCase().includes(stringOnly(ref).toLowerCase()) ? title : `${title} · ${ref}`;
}

export function requiredMemory(entry) {
  if (!isObject(entry)) return null;
  for (const key of ["vram_q4", "vram", "vram_gb"]) if (finiteNumber(entry[key]) !== null) return entry[key];
  return null;
}

export function modelKind(entry) {
  const kindText = isObject(entry) ? stringOnly(entry.kind) || stringOnly(entry.type) || stringOnly(entry.modality) : "";
  const blob = lower(`${modelTitle(entry)} ${isObject(entry) ? stringOnly(entry.params) : ""} ${kindText}`);
  if (/\b(video|wan)\b/.test(blob)) return "video";
  if (/image|stable diffusion|sdxl|flux/.test(blob)) return "image";
  if (/audio|whisper/.test(blob)) return "audio";
  return "text";
}

export const KIND_LABELS = { text: "Texte", image: "Image", video: "Vidéo", audio: "Audio" };

export function isTextModel(entry) {
  if (!isObject(entry)) return true;
  for (const key of ["actionable_text", "actionable_ollama_text"]) {
    if (entry[key] === false) return false;
  }
  for (const key of ["actionable_text", "actionable_ollama_text"]) {
    if (entry[key] === true) return true;
  }
  return modelKind(entry) === "text";
}

const WATCHLIST = new Set(["ollama_watchlist", "frontier_watchlist", "ollama_frontier_available"]);

export function isWatchlistEntry(entry) {
  return isObject(entry) && WATCHLIST.has(stringOnly(entry.runtime_status));
}

export function isPilotable(entry) {
  if (!isObject(entry)) return true;
  for (const key of ["pilotable_text", "pilotable_ollama_text"]) {
    if (typeof entry[key] === "boolean") return entry[key];
  }
  return !isWatchlistEntry(entry);
}

export function rawModelRef(entry) {
  if (typeof entry === "string") return entry;
  if (!isObject(entry)) return "";
  const direct = stringOnly(entry.ollama) || stringOnly(entry.ollama_ref);
  if (direct) return direct;
  const command = stringOnly(entry.command).trim();
  for (const prefix of ["wsl.exe ollama run ", "ollama run "]) {
    if (command.toLowerCase().startsWith(prefix)) return command.slice(prefix.length);
  }
  return command;
}

const REF_PATTERN = /^[a-z0-9][a-z0-9._/-]*(?::[a-z0-9][a-z0-9._-]*)?$/;

export function candidateRef(entry, ctx) {
  let ref = rawModelRef(entry).trim().toLowerCase();
  if (ref.includes("nous-hermes2theta-llama3-8b")) ref = "hermes3:8b";
  const installed = ref && ctx ? ctx.canonicalInstalledRef(ref) : "";
  return installed ? installed.toLowerCase() : ref;
}

// A reference the page may hand to Ollama: a well-formed text model that the
// catalogue lets the app drive. Anything else stays display-only.
export function usableRef(entry, ctx) {
  const ref = candidateRef(entry, ctx);
  if (!REF_PATTERN.test(ref) || ref === "whisper-large-v3") return "";
  if (isObject(entry) && (!isTextModel(entry) || !isPilotable(entry))) return "";
  return ref;
}

function modelText(entry) {
  const params = isObject(entry) ? stringOnly(entry.params) : "";
  return lower(`${modelTitle(entry)} ${params}`);
}

const AMBITIOUS = /gemma 4|gemma4|\b(12b|14b|27b|30b|32b|35b|70b|72b|109b|123b|235b)\b/;

export function isAmbitious(entry, ref) {
  if (ref === TEST_MODEL) return false;
  const blob = `${modelText(entry)} ${ref}`;
  const need = requiredMemory(entry);
  return AMBITIOUS.test(blob) || (need !== null && need >= 9);
}

export function modelRecommendationScore(entry, ctx) {
  const ref = usableRef(entry, ctx);
  if (!ref) return -10000;
  const scan = ctx.scan;
  const useCase = isObject(entry) ? lower(entry.use_case) : "";
  const blob = `${modelText(entry)} ${ref} ${useCase}`;
  const memory = effectiveModelMemory(scan);
  const need = requiredMemory(entry);
  const legacy = isConstrainedLegacy(scan);
  const benchmarked = ctx.hasSuccessfulBenchmark(ref);
  let score = 0;
  if (ctx.isInstalled(ref)) score += 80;
  if (benchmarked) score += 45;
  const added = isObject(entry) ? stringOnly(entry.date_added) : "";
  if (added.startsWith("2026-07")) score += 36;
  else if (added.startsWith("2026-06")) score += 18;
  else if (added.startsWith("2026-05")) score += 8;
  const status = isObject(entry) ? stringOnly(entry.runtime_status) : "";
  if (status === "ollama_available") score += 16;
  if (status === "ollama_watchlist") score -= 80;
  if (blob.includes("gemma 4") || ref.startsWith("gemma4")) score += legacy ? -45 : 34;
  if (blob.includes("ornith")) score += 30;
  if (blob.includes("qwen 3.6") || ref.startsWith("qwen3.6")) score += 28;
  if (blob.includes("qwen3-coder") || blob.includes("coder")) score += 22;
  if (blob.includes("hermes")) score += 22;
  if (blob.includes("mistral")) score += 10;
  if (/\b(7b|8b|9b|12b)\b/.test(blob)) score += 16;
  if (/\b14b\b/.test(blob)) score += 10;
  if (/\b(27b|30b|32b|35b)\b/.test(blob)) score += memory >= 24 ? 18 : -20;
  if (/\b(70b|72b|109b|123b|235b)\b/.test(blob)) score += memory >= 48 ? -10 : -60;
  if (need !== null && memory > 0) {
    score += need <= memory ? 28 : -140;
    if (need <= 0.7 * memory) score += 10;
    if (need >= 0.92 * memory) score -= 8;
  }
  if (legacy && isAmbitious(entry, ref)) score -= 70;
  if (ref === TEST_MODEL) score += legacy && !benchmarked ? 110 : -70;
  return score;
}

export function sortRecommendedModels(entries, ctx) {
  return entries
    .map((entry, index) => ({ entry, index, score: modelRecommendationScore(entry, ctx) }))
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((item) => item.entry);
}

// Models with a usable reference ranked first, then the others in list order.
export function orderedCompatible(verdict, ctx) {
  const entries = compatibleEntries(verdict);
  const usable = entries.filter((entry) => usableRef(entry, ctx));
  const others = entries.filter((entry) => !usableRef(entry, ctx));
  return [...sortRecommendedModels(usable, ctx), ...others];
}

export function topRecommendedModel(verdict, ctx) {
  const scan = ctx.scan;
  const usable = compatibleEntries(verdict).filter((entry) => usableRef(entry, ctx));
  const starter = usable.find((entry) => usableRef(entry, ctx) === TEST_MODEL);
  if (starter && !ctx.hasSuccessfulBenchmark(TEST_MODEL) && needsStarterProof(scan)) return starter;
  const memory = effectiveModelMemory(scan);
  const vram = vramOf(scan) ?? 0;
  const legacy = isConstrainedLegacy(scan);
  const rest = usable.filter((entry) => {
    const ref = usableRef(entry, ctx);
    if (ref === TEST_MODEL) return false;
    const need = requiredMemory(entry);
    if (need !== null && need > 0.9 * memory) return false;
    if (vram > 0 && vram < 20 && /\b(32b|70b|72b|120b|235b)\b/.test(`${modelText(entry)} ${ref}`)) return false;
    if (legacy && isAmbitious(entry, ref)) return false;
    return true;
  });
  if (rest.length) return sortRecommendedModels(rest, ctx)[0];
  return usable.find((entry) => usableRef(entry, ctx) !== TEST_MODEL) || starter || null;
}

export function recommendedRef(ctx) {
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  return top ? usableRef(top, ctx) : "";
}

export function blockedMachineMemory(scan) {
  return Math.max(vramOf(scan) ?? 0, effectiveModelMemory(scan));
}

export function splitBlocked(verdict, scan) {
  const memory = blockedMachineMemory(scan);
  const avoid = [];
  const near = [];
  for (const entry of blockedEntries(verdict).slice(0, 12)) {
    const need = requiredMemory(entry);
    if (need !== null && need > 1.7 * memory) avoid.push(entry);
    else near.push(entry);
  }
  return { avoid, near };
}

const EFFECT_KEYS = ["vram_gb", "ram_gb", "storage_free_gb"];

export function upgradeRaisesCapacity(upgrade, scan) {
  if (!isObject(upgrade) || !isObject(scan)) return true;
  const effects = isObject(upgrade.effects) ? upgrade.effects : {};
  const positive = EFFECT_KEYS.filter((key) => finiteNumber(effects[key]) !== null && effects[key] > 0);
  if (!positive.length) return true;
  return positive.some((key) => {
    const current = finiteNumber(scan[key]);
    return current === null || current === 0 || current < effects[key];
  });
}

// While the active digital-twin scenario concludes "no_buy" the page proposes
// no purchase at all.
export function effectiveUpgrades(ctx) {
  if (twinDecisionKey(ctx) === "no_buy") return [];
  return upgradeEntries(verdictOf(ctx.compatibility)).filter((upgrade) => upgradeRaisesCapacity(upgrade, ctx.scan));
}

export function purchasesSuppressed(ctx) {
  return twinDecisionKey(ctx) === "no_buy";
}

// The maker's origin, from the service setting the shell hands over.
export const SITE_URL = MAKER_SITE_ORIGIN;

export function absolutize(path, site = SITE_URL) {
  const value = stringOnly(path);
  if (/^https?:\/\//i.test(value)) return value;
  return `${site}${value.startsWith("/") ? "" : "/"}${value}`;
}

export function buildBuyingLinks(ctx, upgrades = effectiveUpgrades(ctx), site = SITE_URL) {
  if (purchasesSuppressed(ctx)) return [];
  const verdict = verdictOf(ctx.compatibility);
  const links = [];
  const guides = Array.isArray(verdict.buying_guides) ? verdict.buying_guides.filter(isObject) : [];
  if (guides.length) {
    for (const guide of guides.slice(0, 6)) {
      links.push({
        title: stringOnly(guide.title) || "Guide Kelvanor",
        text: stringOnly(guide.text) || "Ouvrir le guide adapte a cette machine.",
        url: absolutize(stringOnly(guide.url) || "/materiel", site),
      });
    }
  } else {
    const scan = ctx.scan;
    const vram = vramOf(scan) ?? 0;
    const ram = finiteNumber(scan?.ram_gb) ?? 0;
    const gpu = lower(scan?.gpu_name);
    const add = (title, body, path) => links.push({ title, text: body, url: absolutize(path, site) });
    add("Comparer les GPU IA locale", "Voir le guide principal VRAM, budgets et modèles compatibles.", "/materiel");
    if (vram > 0 && vram < 12) add("Passer le cap 12 Go VRAM", "Le minimum confortable pour Ollama, Hermes et Qwen quantifies.", "/blog/rtx-3060-12go-ia-locale-2026");
    if (vram >= 12 && vram < 16) {
      add("12 Go ou 16 Go VRAM ?", "Vérifier si l'upgrade RTX 4060 Ti 16 Go vaut le coup pour ton usage.", "/blog/rtx-4060-ti-16go-vs-rtx-3060-ia-locale-2026");
    }
    if (vram >= 16 && vram < 24) add("Atteindre le palier 24 Go", "Comparer RTX 3090, 4090 et gros modèles locaux.", "/blog/rtx-3090-occasion-deal-ia-2026");
    if (vram >= 24 || gpu.includes("3090") || gpu.includes("4090")) {
      add("Exploiter une grosse VRAM", "Installer Qwen, Hermes et gros contextes sans gaspiller la machine.", "/blog/installer-hermes-nous-research-guide-2026");
    }
    if (ram > 0 && ram < 32) add("RAM pour IA locale", "Priorité 32 Go minimum si la machine swap ou sature vite.", "/upgrade-ia");
    const mentions = lower(JSON.stringify([upgrades, blockedEntries(verdict)]));
    const storage = finiteNumber(scan?.storage_free_gb) ?? 0;
    if (mentions.includes("ssd") || mentions.includes("stockage") || storage < 80) {
      add("Stockage modèles Ollama", "Prévoir un SSD NVMe dédié si les modèles prennent trop de place.", "/blog/ollama-out-of-memory-solutions-2026");
    }
    add("Sauver cette config", "Ouvrir le compte Kelvanor pour retrouver machines, benchmarks et Sarvolen.", "/compte");
  }
  const seen = new Set();
  const unique = links.filter((link) => !seen.has(link.url) && seen.add(link.url));
  return guides.length ? unique : unique.slice(0, 5);
}

export function upgradeTitle(upgrade) {
  if (!isObject(upgrade)) return stringOnly(upgrade);
  return stringOnly(upgrade.label) || stringOnly(upgrade.name) || "Upgrade";
}

export const RUNTIME_STATUS_LABELS = {
  ollama_available: "runtime Ollama signalé",
  ollama_frontier_available: "Ollama confirmé, frontier gardé",
  ollama_watchlist: "watchlist Ollama à confirmer",
  frontier_watchlist: "frontier à surveiller, test prudent",
};

export function modelLine(entry, ctx) {
  if (!isObject(entry)) return stringOnly(entry) || "compatible selon diagnostic";
  const ref = usableRef(entry, ctx);
  const raw = rawModelRef(entry);
  const status = stringOnly(entry.runtime_status);
  const parts = [
    KIND_LABELS[modelKind(entry)],
    stringOnly(entry.params),
    stringOnly(entry.status) || stringOnly(entry.label) || stringOnly(entry.tier),
    finiteNumber(entry.vram_q4) !== null ? `${frenchFigure(entry.vram_q4)} Go VRAM Q4` : "",
    status ? RUNTIME_STATUS_LABELS[status] || status.replace(/_/g, " ") : "",
    ref ? `ollama: ${ref}` : raw ? `ref non pilotée ici: ${raw}` : "",
    stringOnly(entry.use_case),
    stringOnly(entry.reason) || "compatible selon diagnostic",
  ];
  return parts.filter(Boolean).join(" - ");
}

export function actionability(entry, ctx) {
  if (usableRef(entry, ctx)) {
    return { label: "Pilotable dans l'app", detail: "LLM texte Ollama : installation, dialogue, benchmark et Arena locale." };
  }
  if (isWatchlistEntry(entry)) {
    return {
      label: "Surveillance catalogue",
      detail: "Visible pour suivre la compatibilité, sans Bench ni Dialogue tant que le runtime texte n'est pas confirmé.",
    };
  }
  const kind = modelKind(entry);
  if (kind !== "text") return { label: "Compatibilité matériel seulement", detail: `${KIND_LABELS[kind]} : pas de commande LLM texte Ollama pilotée ici.` };
  if (candidateRef(entry, ctx)) return { label: "Commande non validée", detail: "Référence Ollama à vérifier avant d'autoriser Bench ou Dialogue." };
  return { label: "Compatibilité matériel seulement", detail: "Aucune commande Ollama texte actionnable dans le catalogue." };
}

export function modelCardStatus(entry, position, ctx) {
  const ref = usableRef(entry, ctx);
  if (!ref) return isWatchlistEntry(entry) ? "Veille" : "Compatible";
  const last = ctx.benchmark && stringOnly(ctx.benchmark.model);
  if (last && refsMatch(last, ref)) return "Benchmarké";
  if (ctx.isInstalling(ref)) return "Téléchargement";
  if (ctx.isInstalled(ref)) return "Installé";
  if (position === 0) return "Recommandé";
  return "Compatible";
}

// Groups keep the ranked positions: installed, the first three or flagged
// ones, then the rest (at most ten).
export function groupModelCards(shown, ctx) {
  const groups = { installed: [], recommended: [], later: [] };
  shown.forEach((entry, position) => {
    const ref = usableRef(entry, ctx);
    const flag = isObject(entry) ? lower(`${stringOnly(entry.status)} ${stringOnly(entry.label)} ${stringOnly(entry.tier)}`) : "";
    if (ref && ctx.isInstalled(ref)) groups.installed.push({ entry, position });
    else if ((ref && position < 3) || /recommand|recommended|best|starter/.test(flag)) groups.recommended.push({ entry, position });
    else if (groups.later.length < 10) groups.later.push({ entry, position });
  });
  return groups;
}
