// @ts-check
// Facts read from one MachineScan and the labels every machine view shares.
// The scan comes from the backend or a saved file, so every member is read
// defensively: a wrong type counts as absent.
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const TEST_MODEL = "qwen3:0.6b";




export function lower(value) {
  return stringOnly(value).toLowerCase();
}

export function plural(count, word, suffix = "s") {
  return `${count} ${word}${count >= 2 ? suffix : ""}`;
}

// Cuts count Unicode scalars so a cut never splits a surrogate pair.
export function cutChars(value, limit) {
  const chars = Array.from(String(value ?? ""));
  return chars.length > limit ? chars.slice(0, limit).join("") : chars.join("");
}

export function probe(scan, name) {
  const raw = isObject(scan) && isObject(scan.raw_scan) ? scan.raw_scan : null;
  return raw && isObject(raw[name]) ? raw[name] : {};
}

export function gpuProbe(scan) {
  return probe(scan, "gpu_probe");
}

export function memoryProbe(scan) {
  return probe(scan, "memory_probe");
}

export function boardProbe(scan) {
  return probe(scan, "motherboard_probe");
}

export function vramOf(scan) {
  return isObject(scan) ? finiteNumber(scan.vram_gb) : null;
}

export function ramOf(scan) {
  return isObject(scan) ? finiteNumber(scan.ram_gb) : null;
}

export function isUnified(scan) {
  return isObject(scan) && scan.unified_memory === true;
}

// Shared memory is never dedicated VRAM: a unified machine gets a prudent
// model envelope by RAM tier, never its whole RAM.
export function effectiveModelMemory(scan) {
  const vram = vramOf(scan) ?? 0;
  if (!isUnified(scan)) return vram;
  const ram = ramOf(scan) ?? 0;
  let floor = 0;
  if (ram >= 128) floor = 48;
  else if (ram >= 96) floor = 36;
  else if (ram >= 64) floor = 24;
  else if (ram >= 32) floor = 12;
  else return vram;
  return Math.max(floor, vram);
}

export function isLegacyPascal(scan) {
  const name = lower(isObject(scan) ? scan.gpu_name : "");
  if (!name.includes("gtx")) return false;
  return /(1050|1060|1070|1080|titan x|titan xp|p100|p40|p4)\b/.test(name);
}

export function isConstrainedLegacy(scan) {
  if (!isObject(scan)) return false;
  if (isLegacyPascal(scan)) return true;
  const ram = ramOf(scan) ?? 0;
  const vram = vramOf(scan);
  return ram > 0 && ram <= 16 && (vram === null || vram <= 6);
}

export function gpuUnproven(scan) {
  if (!isObject(scan)) return false;
  const source = stringOnly(gpuProbe(scan).source);
  return !stringOnly(scan.gpu_name) && vramOf(scan) === null && (source === "" || source === "not_detected");
}

export function needsStarterProof(scan) {
  if (!isObject(scan)) return true;
  return isConstrainedLegacy(scan) || gpuUnproven(scan) || (vramOf(scan) === 0 && !stringOnly(scan.gpu_name));
}

export function gbText(value) {
  const n = finiteNumber(value);
  return n === null ? "--" : `${frenchFigure(n, 2)} Go`;
}

export function gpuDisplayLabel(scan) {
  return stringOnly(isObject(scan) ? scan.gpu_name : "") || "GPU non déterminé";
}

export function memoryDisplayLabel(scan) {
  if (isUnified(scan)) return `${gbText(ramOf(scan))} unifiée`;
  const vram = vramOf(scan);
  return vram === null ? "VRAM non déterminée" : `${frenchFigure(vram, 2)} Go`;
}

export function osLabel(scan) {
  if (!isObject(scan)) return "OS";
  return `${stringOnly(scan.os_name) || "OS"} ${stringOnly(scan.os_version)}`.trim();
}

function runtime(scan, key) {
  const runtimes = isObject(scan) && isObject(scan.runtimes) ? scan.runtimes : {};
  return isObject(runtimes[key]) ? runtimes[key] : {};
}

export function runtimeFlags(scan) {
  const native = runtime(scan, "ollama");
  const wslOllama = runtime(scan, "ollama_wsl");
  const wsl = runtime(scan, "wsl");
  return {
    native: native.installed === true,
    // Installed, its server silent at the scan: the program is there, the
    // runtime is not usable until it is started.
    nativeStopped: native.installed === true && native.running === false,
    nativeVersion: stringOnly(native.version),
    wslOllama: wslOllama.installed === true,
    wslOllamaVersion: stringOnly(wslOllama.version),
    wsl: wsl.installed === true,
    wslOllamaReady: wsl.ollama_ready === true || wslOllama.installed === true,
    gpuBridge: stringOnly(wsl.gpu_bridge),
    gpuBridgeSource: stringOnly(wsl.gpu_bridge_source),
    llamaCpp: runtime(scan, "llama_cpp").installed === true,
    docker: runtime(scan, "docker").installed === true,
  };
}

export function hasUsableOllama(scan) {
  const flags = runtimeFlags(scan);
  return (flags.native && !flags.nativeStopped) || flags.wslOllama;
}

// The system that runs the native runtime, named after what the scan saw:
// a Linux machine is never labelled Windows.
export function nativeSystemName(scan) {
  return lower(scan?.os_name).includes("linux") ? "Linux" : "Windows";
}

// A remediation that offers Windows or WSL reads "Installer Ollama" on Linux,
// where WSL does not apply.
export function installOllamaAdvice(scan) {
  return nativeSystemName(scan) === "Linux" ? "Installer Ollama" : "Installer Ollama Windows ou préparer Ollama dans WSL";
}

export const WSL_NOT_APPLICABLE_TITLE = "WSL ne s'applique pas sous Linux.";

// The machine panel's WSL line after a scan. WSL exists only on Windows: on
// Linux the line says so and the WSL controls stay disabled.
export function wslLineState(scan) {
  if (nativeSystemName(scan) === "Linux") return { state: "WSL non applicable", detail: "WSL non applicable sous Linux.", applicable: false };
  const flags = runtimeFlags(scan);
  if (flags.wslOllamaReady) return { state: "WSL prêt", detail: "Ollama WSL prêt pour workflows Linux.", applicable: true };
  if (flags.wsl) return { state: "WSL détecté", detail: "WSL détecté, Ollama WSL à préparer si besoin.", applicable: true };
  return { state: "WSL non détecté", detail: "Optionnel : installer WSL pour workflows Linux.", applicable: true };
}

// The scan's WSL facts as scripts read them: the machine panel's WSL line
// with what the scan saw of WSL. On Linux nothing of WSL applies, whatever
// the scan carries.
export function wslRuntimeInfo(scan) {
  const line = wslLineState(scan);
  const wsl = line.applicable ? runtime(scan, "wsl") : {};
  const flags = runtimeFlags(line.applicable ? scan : null);
  return {
    ...line,
    installed: flags.wsl,
    version: stringOnly(wsl.version) || null,
    default_distribution: stringOnly(wsl.default_distribution) || null,
    ollama_ready: flags.wslOllamaReady,
    gpu_bridge: flags.gpuBridge || "unknown",
  };
}

// The version a runtime's CLI reports, without the tool's own words:
// "ollama version is 0.6.2" reads "0.6.2"; a line without a version number
// reads as the empty text.
export function runtimeVersionNumber(text) {
  const found = /\d+(?:\.\d+)+(?:[-+][0-9A-Za-z.]+)?/.exec(stringOnly(text));
  return found ? found[0] : "";
}

const versioned = (name, text) => {
  const version = runtimeVersionNumber(text);
  return version ? `${name} ${version}` : "";
};

export function ollamaRuntimeLabel(scan) {
  const flags = runtimeFlags(scan);
  let main = "Ollama non détecté";
  const wslMain = !flags.native && flags.wslOllama;
  if (flags.native && flags.nativeStopped) main = `${versioned("Ollama", flags.nativeVersion) || "Ollama"} installé mais arrêté`;
  else if (flags.native) main = versioned("Ollama", flags.nativeVersion) || `Ollama ${nativeSystemName(scan)} installé`;
  else if (flags.wslOllama) main = versioned("Ollama WSL", flags.wslOllamaVersion) || "Ollama WSL installé";
  const extras = [];
  if (flags.wslOllama && !wslMain) extras.push("Ollama WSL");
  if (flags.llamaCpp) extras.push("llama.cpp");
  if (flags.docker) extras.push("Docker");
  if (flags.wsl && !flags.wslOllama) extras.push("WSL détecté");
  return extras.length ? `${main} + ${extras.join(", ")}` : main;
}

// `silent`: the last exchange found Ollama's server not answering, which an
// installed program does not tell.
export function ollamaRuntimeShortLabel(scan, { silent = false } = {}) {
  const flags = runtimeFlags(scan);
  const installed = flags.native || flags.wslOllama;
  const stopped = flags.native && flags.nativeStopped && !flags.wslOllama;
  const parts = [stopped ? "Ollama arrêté" : silent && installed ? "Ollama ne répond pas" : flags.native ? "Prêt" : flags.wslOllama ? "WSL prêt" : "Non détecté"];
  if (flags.wslOllama) parts.push("Ollama WSL");
  else if (flags.wsl) parts.push("WSL détecté");
  if (flags.docker) parts.push("Docker");
  return parts.join(" · ");
}

export function installedModels(scan) {
  return isObject(scan) && Array.isArray(scan.installed_models) ? scan.installed_models.filter(isObject) : [];
}

export function runtimeSummaryLabel(scan) {
  const flags = runtimeFlags(scan);
  if (flags.native && flags.wslOllama) {
    const kinds = installedModels(scan).map((model) => lower(`${stringOnly(model.source)} ${stringOnly(model.runtime)}`));
    const wslModels = kinds.some((kind) => kind.includes("wsl"));
    const nativeModels = kinds.some((kind) => !kind.includes("wsl") && kind.includes("ollama"));
    const system = nativeSystemName(scan);
    if (wslModels && !nativeModels) return `Ollama WSL · ${system} prêt`;
    if (nativeModels && !wslModels) return `Ollama ${system} · WSL prêt`;
    return `Ollama ${system} + WSL`;
  }
  if (flags.native && flags.nativeStopped && !flags.wslOllama) return "Ollama installé mais arrêté";
  if (flags.native) return `Ollama ${nativeSystemName(scan)}`;
  if (flags.wslOllama) return "Ollama WSL";
  if (flags.wsl) return "WSL détecté, Ollama absent";
  return "Ollama non détecté";
}

export function installedModelRef(model) {
  const name = stringOnly(model.model_name) || stringOnly(model.name);
  const tag = stringOnly(model.model_tag) || stringOnly(model.tag);
  return tag ? `${name}:${tag}` : name;
}

// Errors can carry machine paths; the user folder is never shown.
export function readableAnalysisError(error) {
  let message = error === undefined || error === null || error === "" ? "" : String(error instanceof Error ? error.message : error);
  if (!message) message = "Le système n'a pas répondu dans le délai prévu.";
  message = message
    .replace(/[A-Za-z]:\\Users\\[^\s"']*/gi, "dossier utilisateur")
    .replace(/\/home\/[^\s"']*/g, "dossier utilisateur")
    .replace(/\s+/g, " ")
    .trim();
  return cutChars(message, 220);
}

export function scoreTone(score) {
  if (finiteNumber(score) === null) return "neutral";
  if (score >= 80) return "ok";
  if (score >= 55) return "warn";
  return "bad";
}

export function scoreLabel(score, scan) {
  if (finiteNumber(score) === null) return "À vérifier";
  if (score >= 85) return "Excellent";
  if (score >= 70) return "Très solide";
  if (score >= 55) return "Correct";
  if (score >= 35) return isLegacyPascal(scan) ? "Ancien mais utile" : "Limité";
  return "À upgrader";
}

export function fallbackVerdict(scan) {
  const vram = vramOf(scan) ?? 0;
  const ram = ramOf(scan) ?? 0;
  const unified = isUnified(scan);
  if (unified && ram >= 96) {
    return "Machine mémoire unifiée très intéressante pour IA locale : gros contextes et modèles quantifiés possibles, à valider selon backend AMD/ROCm/Vulkan.";
  }
  if (unified && ram >= 64) {
    return "Bonne machine à mémoire unifiée : modèles 7B-14B confortables et certains gros modèles quantifiés à benchmarker selon runtime.";
  }
  if (vram >= 24) return "Machine tres solide pour LLM locaux: Qwen, Hermes, Mixtral quantifie et gros contextes deviennent realistes.";
  if (vram >= 16) return "Bonne machine IA locale: vise les modèles 7B à 14B confortablement, certains 32B quantifiés selon contexte.";
  if (vram >= 12) return "Bon ticket d'entree IA locale: RTX 3060 12 Go ou equivalent, parfait pour debuter avec Ollama.";
  if (ram >= 32) return "Possible en CPU/RAM, mais l'upgrade prioritaire reste une carte graphique avec 12 a 16 Go de VRAM.";
  return "Machine limitee pour LLM locaux: commence par RAM 32 Go minimum puis GPU 12 Go VRAM.";
}

export function machineEncouragement(scan) {
  const row = (title, body, blocker, action) => ({ title, text: body, blocker, action });
  if (!isObject(scan)) {
    return row("Diagnostic à lancer", "Scanne la machine pour obtenir un verdict utile, pas une note abstraite.", "Aucun blocage identifié avant scan.", "Scanner ce PC");
  }
  if (gpuUnproven(scan)) {
    return row(
      "GPU à confirmer",
      "Le scan matériel n'a pas obtenu de preuve GPU fiable. Cela ne signifie pas que cette machine est CPU-only.",
      "Pilote, permissions ou outil système peuvent masquer le GPU et la VRAM.",
      "Vérifier le pilote puis rescanner",
    );
  }
  const name = lower(scan.gpu_name);
  const vram = vramOf(scan) ?? 0;
  if (name.includes("1080 ti") || name.includes("1080ti")) {
    return row(
      "Ancien GPU encore intéressant",
      "11 Go VRAM restent utiles pour tester de vrais modèles locaux. Commence léger, mesure, puis compare un modèle plus ambitieux.",
      "Les gros modèles seront surtout limités par VRAM, quantization et vitesse réelle.",
      "Tester le modèle léger",
    );
  }
  if (vram >= 24) {
    const storage = finiteNumber(scan.storage_free_gb);
    return row(
      "Grosse marge VRAM",
      "La machine peut viser des modèles qualité, Hermes/Qwen plus ambitieux et des comparaisons Arena.",
      storage !== null && storage < 80 ? "Surveille surtout le stockage disponible pour les gros modèles." : "Le prochain vrai filtre sera le benchmark local.",
      "Installer puis comparer",
    );
  }
  if (vram >= 16) {
    return row("Très bon PC IA locale", "Bon niveau pour des 7B/8B confortables et plusieurs 14B quantifiés selon runtime.", "Les 32B peuvent devenir limites : mesure avant d'acheter.", "Benchmark recommandé");
  }
  if (vram >= 10) {
    return row("Bon ticket d'entrée", "La machine a assez de VRAM pour débuter sérieusement sans achat immédiat.", "La VRAM reste le palier principal pour monter en taille de modèle.", "Installer le test");
  }
  if (vram > 0) {
    return row(
      "GPU limité mais exploitable",
      "Tu peux déjà valider Ollama et des modèles légers. Évite les gros modèles tant qu'un benchmark n'a pas prouvé le contraire.",
      "Blocage probable : VRAM. L'upgrade GPU ne doit venir qu'après test.",
      "Commencer léger",
    );
  }
  if ((ramOf(scan) ?? 0) >= 32) {
    return row(
      "CPU/RAM à tester",
      "Pas de GPU IA évident, mais assez de RAM pour tenter des modèles légers et apprendre la chaîne locale.",
      "Blocage probable : vitesse et absence de VRAM dédiée.",
      "Test rapide",
    );
  }
  return row(
    "Départ possible en léger",
    "On commence par vérifier la chaîne locale. Si ça rame, Kelvanor dira quel composant bloque vraiment.",
    "Blocage probable : RAM et/ou VRAM.",
    "Scanner puis tester",
  );
}

// The maker's ranking could not be loaded: what is missing without it, then
// the backend's reason, which ends on the outside program's own words.
// The backend words the service's refusal with the HTTP status line and the
// reply written back as JSON; the user reads a French sentence, and the
// service's own message, when it gave one, after "Détail : ".
const SERVICE_REFUSAL = /^Kelvanor a refuse le diagnostic \((\d{3})[^)]*\): ([^]*)$/;

export function compatibilityFailureText(reason) {
  const match = SERVICE_REFUSAL.exec(String(reason ?? "").trim());
  if (!match) return reason;
  let detail = match[2].trim();
  try {
    const reply = JSON.parse(detail);
    if (isObject(reply) && typeof reply.error === "string" && reply.error.trim()) detail = reply.error.trim();
  } catch {
    // The reply stays as the backend wrote it.
  }
  const sentence = `Le service Kelvanor a refusé le diagnostic (code ${match[1]}) : réessaie plus tard.`;
  return detail && detail !== "{}" ? `${sentence} Détail : ${detail}` : sentence;
}

export function verdictUnavailableText(reason) {
  return `Classement indisponible : le classement des modèles a besoin du service Kelvanor ; le scan local est conservé. ${readableAnalysisError(compatibilityFailureText(reason))}`;
}
