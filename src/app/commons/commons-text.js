// @ts-check
// The commons panel's decisions, as pure functions of the last status
// document, the page's scan and benchmarks and the account facts: which
// benchmark may be shared, what each control allows, the texts of the state
// label, the box and the network line, and the confirmations. The view only
// reads the page and writes these results into it.
import { BENCHMARK_COMMONS_STANDARD_PROMPT } from "../constants.js";
import { escapeHtml } from "../escape.js";
import { normalizeOllamaRef } from "../ollama/model-refs.js";
import { textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
import { evidenceSourceLabel, placementLabel, runtimeKindLabel } from "../shell/confidence-text.js";

const PROTOCOL_SCHEMA = "kelvanor.benchmark_protocol.v2";
// Past the end of an approval, the one reload waits this much more so that
// the status no longer holds the approval, and never longer than the window.
const APPROVAL_RELOAD_MARGIN_MS = 250;
const APPROVAL_RELOAD_MAX_MS = 121000;

function number(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

function benchmarkMachineKey(benchmark) {
  return textOf(benchmark?.machine_key).trim() || textOf(benchmark?.machine?.machine_key).trim();
}

function isEligible(benchmark, machineKey) {
  if (!benchmark || typeof benchmark !== "object") return false;
  const protocol = benchmark.benchmark_protocol_v2;
  return (
    benchmark.success === true &&
    benchmark.timed_out !== true &&
    benchmark.measurement_source === "ollama_api" &&
    benchmark.prompt === BENCHMARK_COMMONS_STANDARD_PROMPT &&
    protocol?.schema === PROTOCOL_SCHEMA &&
    protocol?.eligibility?.standard_comparison === true &&
    number(benchmark.eval_count) > 0 &&
    number(benchmark.eval_duration_ms) >= 200 &&
    number(benchmark.estimated_tokens_per_second) > 0 &&
    benchmarkMachineKey(benchmark) === machineKey
  );
}

// The page's current benchmark first, then the stored history in its order.
export function eligibleCommonsBenchmark(scan, current, history = []) {
  const machineKey = textOf(scan?.machine_key).trim();
  if (!machineKey) return null;
  const candidates = [current, ...(Array.isArray(history) ? history : [])];
  return candidates.find((candidate) => isEligible(candidate, machineKey)) ?? null;
}

// Why the measurement the user would share is not eligible, tested in the
// eligibility's own order, with what to do about it; null when the page holds
// no measurement at all. The measurement judged is the latest one made with
// the standard prompt, else the latest one: after the standard test the card
// must name what that test lacked, not ask for the test again.
const RETRY = "Relance le test standard depuis ce panneau.";
export function commonsUnmetCondition(scan, current, history = []) {
  const candidates = [current, ...(Array.isArray(history) ? history : [])].filter((entry) => entry && typeof entry === "object");
  const benchmark = candidates.find((entry) => entry.prompt === BENCHMARK_COMMONS_STANDARD_PROMPT) ?? candidates[0];
  if (!benchmark) return null;
  const unmet = (condition, action = RETRY) => ({ standard: benchmark.prompt === BENCHMARK_COMMONS_STANDARD_PROMPT, condition, action });
  if (benchmark.success !== true) return unmet("le dernier test a échoué");
  if (benchmark.timed_out === true) return unmet("le dernier test a atteint son délai");
  if (benchmark.measurement_source !== "ollama_api") return unmet("mesure Ollama API exacte requise", "Relance le test avec l'API Ollama locale démarrée.");
  if (benchmark.prompt !== BENCHMARK_COMMONS_STANDARD_PROMPT)
    return unmet("prompt standard complet requis", "Lance le test standard avec le prompt VRAM ; les prompts personnalisés restent exclus.");
  const protocol = benchmark.benchmark_protocol_v2;
  if (protocol?.schema !== PROTOCOL_SCHEMA) return unmet("preuve de protocole absente sur cette mesure");
  if (protocol?.eligibility?.standard_comparison !== true) {
    const blockers = Array.isArray(protocol?.eligibility?.blockers) ? protocol.eligibility.blockers.filter((entry) => typeof entry === "string" && entry) : [];
    const allocation = blockers.some((entry) => entry.includes("/api/ps"));
    return unmet(
      blockers.length ? blockers.join(", ") : "comparaison standard non établie",
      allocation ? "Relance le test quand Ollama indique le placement CPU/GPU du modèle (/api/ps)." : RETRY,
    );
  }
  if (number(benchmark.eval_count) <= 0 || number(benchmark.estimated_tokens_per_second) <= 0) return unmet("aucun jeton de sortie mesuré");
  if (number(benchmark.eval_duration_ms) < 200) return unmet("moins de 200 ms de génération mesurées");
  if (benchmarkMachineKey(benchmark) !== textOf(scan?.machine_key).trim()) return unmet("mesure faite sur une autre machine", "Lance le test standard sur ce PC.");
  return null;
}

export function commonsBenchmarkFingerprint(scan, benchmark) {
  if (!benchmark) return "";
  const binding = benchmark.benchmark_protocol_v2?.binding ?? {};
  return [
    textOf(scan?.machine_key).trim() || benchmarkMachineKey(benchmark),
    normalizeOllamaRef(benchmark.model),
    benchmark.created_at_ms,
    benchmark.estimated_tokens_per_second,
    benchmark.eval_count,
    benchmark.eval_duration_ms,
    binding.prompt_sha256,
    binding.ollama_version,
  ]
    .map((part) => String(part ?? ""))
    .join("|");
}

export function commonsBenchmarkSynced(fingerprint, lastSynced) {
  return fingerprint !== "" && fingerprint === lastSynced;
}

export function pendingCommonsPreview(status) {
  const prepared = Array.isArray(status?.prepared) ? status.prepared : [];
  return prepared.find((entry) => entry?.state === "approved" || entry?.state === "awaiting_human") ?? null;
}

export function activeCommonsExport(status) {
  const exports = Array.isArray(status?.registry?.exports) ? status.registry.exports : [];
  return exports.find((entry) => entry && (entry.revoked_at_ms === undefined || entry.revoked_at_ms === null || entry.revoked_at_ms === 0)) ?? null;
}

// A pseudonym block or its value.
export function commonsPseudonymLabel(pseudonym) {
  const value = String((pseudonym && typeof pseudonym === "object" ? pseudonym.value : pseudonym) ?? "");
  const chars = [...value];
  if (chars.length === 0) return "à créer";
  if (chars.length > 16) return `${chars.slice(0, 12).join("")}…${chars.slice(-4).join("")}`;
  return value;
}

function shortDigest(value, fallback) {
  const digest = String(value ?? "");
  if (!digest) return fallback;
  return `${digest.slice(0, 12)}…${digest.slice(-8)}`;
}

// Missing, null, empty or 0 take the fallback.
function shown(value, fallback) {
  return value === undefined || value === null || value === "" || value === 0 ? fallback : value;
}

// Only missing or null take the fallback (0 Go of VRAM is a real answer).
function present(value, fallback) {
  return value === undefined || value === null ? fallback : value;
}

// The contribution writes "unknown" where the scan had nothing: the page
// says it in words, as for a missing value.
const known = (value, fallback) => (value === "unknown" ? fallback : shown(value, fallback));
const gigabytes = (value, unit, unknown) => (typeof value === "number" && Number.isFinite(value) ? `${frenchFigure(value)} Go${unit}` : unknown);

// A filled box is a list of blocks: { strong }, { line }, or { proof } (four
// cells, each a bold text and a plain text). The view builds nodes from them;
// the markup form escapes every value.
export function commonsContributionBlocks(contribution, title = "Aperçu pseudonymisé prêt") {
  const observation = contribution?.observation ?? {};
  const model = observation.model ?? {};
  const metrics = observation.metrics ?? {};
  const hardware = observation.hardware ?? {};
  const runtime = observation.runtime ?? {};
  return [
    { strong: String(shown(title, "Aperçu pseudonymisé prêt")) },
    {
      proof: [
        [
          String(shown(model.ollama_ref, "modèle inconnu")),
          `${frenchFigure(shown(metrics.generation_tokens_per_second, 0))} tok/s · ${frenchFigure(shown(metrics.total_duration_ms, 0))} ms · offload ${frenchFigure(shown(metrics.gpu_offload_percent, 0))} %`,
        ],
        [
          `${known(hardware.gpu_name, "GPU inconnu")} · ${gigabytes(present(hardware.vram_gb, null), "", "VRAM inconnue")}`,
          `${known(hardware.cpu_name, "CPU inconnu")} · ${gigabytes(present(hardware.ram_gb, null), " RAM", "RAM inconnue")}`,
        ],
        [
          `${runtimeKindLabel(known(runtime.kind, ""))} · Ollama ${known(runtime.ollama_version, "inconnu")}`,
          `${placementLabel(known(runtime.processor, ""))} · source ${evidenceSourceLabel(known(runtime.evidence_source, ""))}`,
        ],
        [`Pseudonyme ${commonsPseudonymLabel(contribution?.contributor?.pseudonym)}`, `SHA-256 ${shortDigest(contribution?.integrity?.digest, "absent")}`],
      ],
    },
    { line: "Exclus : prompt, réponse, scan brut, machine_key, hostname, compte, jeton, chemin et fichier personnel." },
  ];
}

export function commonsBlocksMarkup(blocks) {
  return blocks
    .map((block) => {
      if (block.proof)
        return `<div class="benchmark-commons-proof">${block.proof
          .map(([strong, plain]) => `<div><strong>${escapeHtml(strong)}</strong><span>${escapeHtml(plain)}</span></div>`)
          .join("")}</div>`;
      if (block.strong !== undefined) return `<strong>${escapeHtml(block.strong)}</strong>`;
      return `<span>${escapeHtml(block.line)}</span>`;
    })
    .join("");
}

export function commonsContributionMarkup(contribution, title) {
  return commonsBlocksMarkup(commonsContributionBlocks(contribution, title));
}

function serverStatus(activeExport) {
  return activeExport?.server?.status || "not_submitted";
}

// Everything the redraw decides, from plain facts:
// { native, scan, status, eligible, unmet, pending, activeExport,
//   accountConnected, syncedMachineId, synced, reviewChecked,
//   networkConsentChecked }.
export function commonsPanelModel(facts) {
  const { native, status, eligible, pending, activeExport } = facts;
  const pendingState = pending?.state ?? "";
  const uploadAvailable = status?.upload_available === true;
  const networkBusy = status?.network_operation_in_progress === true;
  const server = serverStatus(activeExport);
  const serverActive = server === "accepted";
  const serverRevoked = server === "revoked";
  const account = facts.accountConnected === true;
  const machine = facts.syncedMachineId !== null && facts.syncedMachineId !== undefined && facts.syncedMachineId !== "";
  const synced = facts.synced === true;
  const networkReady =
    native && uploadAvailable && Boolean(activeExport) && account && machine && synced && !serverActive && !serverRevoked && !networkBusy;
  const reviewEnabled = pendingState === "awaiting_human";
  const consentEnabled = networkReady;
  const controls = {
    prepare: native && Boolean(eligible) && !pending && !activeExport,
    prepareTest: Boolean(facts.scan),
    destination: !pending,
    review: reviewEnabled,
    reviewChecked: reviewEnabled && facts.reviewChecked === true,
    approve: native && reviewEnabled && facts.reviewChecked === true,
    export: native && pendingState === "approved",
    revoke: native && Boolean(activeExport) && !serverActive && !networkBusy,
    rotate: native,
    sync: native && uploadAvailable && account && Boolean(eligible) && !synced && !networkBusy,
    networkConsent: consentEnabled,
    networkConsentChecked: consentEnabled && facts.networkConsentChecked === true,
    submit: networkReady && facts.networkConsentChecked === true,
    revokeRemote: native && serverActive && account && !networkBusy,
  };
  return { controls, networkLine: networkLine(), ...labelAndBox() };

  function networkLine() {
    if (!native) return "Application native requise";
    if (serverActive) return "Reçu serveur conservé · retrait disponible";
    if (serverRevoked) return "Contribution retirée du serveur";
    if (!uploadAvailable) return "Désactivé dans ce build candidat";
    if (!activeExport) return "Export local requis";
    if (!account) return "Compte Kelvanor requis";
    if (!machine) return "Machine à synchroniser";
    if (!synced) return "Mesure à synchroniser";
    if (networkBusy) return "Opération HTTPS en cours";
    return "Prêt · consentement réseau séparé";
  }

  function labelAndBox() {
    const empty = (label, box) => ({ label, box: { empty: true, text: box } });
    if (!native) return empty("app native requise", "L'aperçu et l'export sont disponibles uniquement dans l'application Windows/Linux.");
    if (!facts.scan) return empty("scan requis", "Analyse la machine avant de préparer une contribution.");
    if (!status) return empty("chargement", "Lecture du registre local Benchmark Commons…");
    if (pendingState === "approved")
      return { label: "autorisé · 2 min", box: { empty: false, blocks: commonsContributionBlocks(pending.contribution, "Export autorisé, second clic requis") } };
    if (pendingState === "awaiting_human")
      return { label: "aperçu à vérifier", box: { empty: false, blocks: commonsContributionBlocks(pending.contribution, "Aperçu figé, aucun envoi") } };
    if (activeExport) {
      const label = serverActive ? "reçu serveur" : serverRevoked ? "retiré du serveur" : "export local";
      return { label, box: { empty: false, blocks: exportBlocks(activeExport, facts.formatTime) } };
    }
    if (!eligible) {
      const unmet = facts.unmet;
      if (unmet?.standard) return empty("mesure non partageable", `Test standard exclu : ${unmet.condition}. ${unmet.action}`);
      if (unmet) return empty("mesure standard requise", `Dernier test exclu : ${unmet.condition}. ${unmet.action}`);
      return empty(
        "mesure standard requise",
        "Lance le test standard avec le prompt VRAM. Les estimations CLI, prompts personnalisés et tests échoués restent exclus.",
      );
    }
    return { label: "prêt à préparer", box: { empty: false, blocks: readyBlocks(eligible, facts.runtime, status) } };
  }
}

function frenchTime(ms) {
  return new Date(ms).toLocaleString("fr-FR");
}

// The server line of an active export; a missing time reads as now.
export function commonsServerLine(activeExport, formatTime = frenchTime, now = Date.now()) {
  const server = activeExport?.server ?? {};
  const when = (value) => formatTime(value === undefined || value === null ? now : Number(value));
  const status = serverStatus(activeExport);
  if (status === "accepted")
    return `Serveur : reçu associé le ${when(server.submitted_at_ms)} · digest déclaré ${shortDigest(server.receipt_declared_digest, "non exposé")}.`;
  if (status === "revoked") return `Serveur : contribution retirée le ${when(server.revoked_at_ms)}. L'export local peut maintenant être supprimé.`;
  return "Serveur : aucune soumission. Le fichier reste strictement local.";
}

function exportBlocks(activeExport, formatTime) {
  const blocks = [
    ...commonsContributionBlocks(activeExport.contribution, "Contribution exportée localement"),
    { line: `Fichier : ${shown(activeExport.filename, "export JSON")} · destination ${shown(activeExport.destination, "locale")}.` },
    { line: commonsServerLine(activeExport, formatTime ?? frenchTime) },
  ];
  if (serverStatus(activeExport) === "accepted")
    blocks.push({
      line: "Le client contrôle la forme et le rattachement du reçu, pas une signature cryptographique. Le digest reste une déclaration du serveur. Ce reçu ne vaut ni preuve terrain, ni validation communautaire, ni classement.",
    });
  return blocks;
}

function readyBlocks(benchmark, runtime, status) {
  return [
    { strong: `${benchmark.model ?? ""} · ${frenchFigure(benchmark.estimated_tokens_per_second)} tok/s mesurés` },
    { line: `Mesure Ollama API exacte · ${frenchFigure(benchmark.eval_duration_ms)} ms de génération · runtime ${runtimeKindLabel(runtime)}.` },
    {
      line: `Pseudonyme rotatif : ${commonsPseudonymLabel(status?.registry?.pseudonym)}. Clique sur Préparer pour voir le document exact avant toute autorisation.`,
    },
  ];
}

// The one silent reload after an approval: its end plus a margin, or
// nothing when the window is already over.
export function approvalReloadDelay(approvalExpiresAtMs, now) {
  const remaining = Number(approvalExpiresAtMs) - now;
  if (!Number.isFinite(remaining) || remaining <= 0) return null;
  return Math.min(remaining + APPROVAL_RELOAD_MARGIN_MS, APPROVAL_RELOAD_MAX_MS);
}

const lines = (...entries) => entries.join("\n");

export function approveConfirmation(preview) {
  const observation = preview?.contribution?.observation ?? {};
  return lines(
    "Autoriser cet export pendant 2 minutes ?",
    "",
    `${observation.model?.ollama_ref || "modèle"} · ${frenchFigure(observation.metrics?.generation_tokens_per_second ?? 0)} tok/s`,
    `SHA-256 ${preview?.document_sha256 ?? ""}`,
    "",
    "Aucune donnée ne sera envoyée.",
  );
}

// The name the backend gives the exported file, so that the confirmation
// names the file the user will find in Downloads.
export function commonsExportFilename(contributionId) {
  return `kelvanor-benchmark-contribution-${contributionId ?? ""}.json`;
}

export function exportConfirmation(preview) {
  return lines(`Exporter maintenant ${commonsExportFilename(preview?.contribution_id)} ?`, "", "Aucun envoi réseau ne sera effectué.");
}

export function revokeConfirmation(activeExport) {
  return lines(
    `Retirer l'export local ${activeExport?.contribution_id ?? ""} ?`,
    "",
    "Le fichier local sera supprimé s'il existe. Une révocation locale sera conservée.",
  );
}

export function rotateConfirmation() {
  return lines("Changer le pseudonyme rotatif ?", "", "Les aperçus en attente seront annulés. Les exports existants restent inchangés.");
}

export function remoteRevokeConfirmation(activeExport) {
  return lines(
    `Retirer ${activeExport?.contribution_id ?? ""} du Benchmark Commons ?`,
    "",
    "Le serveur conservera uniquement le reçu de révocation. L'export JSON local restera présent.",
  );
}

export function submitConfirmation(activeExport) {
  const observation = activeExport?.contribution?.observation ?? {};
  return lines(
    "Envoyer cet aperçu exact à Kelvanor Benchmark Commons ?",
    "",
    `${observation.model?.ollama_ref || "modèle"} · ${frenchFigure(observation.metrics?.generation_tokens_per_second ?? 0)} tok/s`,
    `SHA-256 ${activeExport?.document_sha256 ?? ""}`,
    "",
    "Envoi HTTPS authentifié : le serveur rattache l'aperçu à ton compte et à la machine synchronisée pour vérifier, dédupliquer et permettre le retrait.",
    "Conservation maximale : 180 jours. Ces identifiants ne sont pas renvoyés dans le reçu.",
    "Ce reçu ne vaut ni preuve terrain ni validation communautaire.",
  );
}
