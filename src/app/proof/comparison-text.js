// @ts-check
// The private two-machine comparison as the page handles it: checking a
// card before it may enter a slot, the French values and the Markdown
// summary. The comparison itself is the engine's. Pure apart from the digest
// function handed in.
import { isObject, record, textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const PRIVATE_MACHINE_CARD_MAX_BYTES = 524_288;
export const CARD_TOO_LARGE = "Carte trop volumineuse : 512 Ko maximum";

const NARROW_NO_BREAK_SPACE = "\u202F";
const FORBIDDEN_KEYS = new Set(["__proto__", "prototype", "constructor"]);
const HEX_64 = /^[0-9a-fA-F]{64}$/;


function hasForbiddenKey(value) {
  if (Array.isArray(value)) return value.some(hasForbiddenKey);
  if (!isObject(value)) return false;
  return Object.keys(value).some((key) => FORBIDDEN_KEYS.has(key) || hasForbiddenKey(value[key]));
}

// A deep copy of `card` once every check passed, or a thrown French failure.
export async function validateComparisonCard(card, slot, { engine, digest }) {
  if (!isObject(card)) throw new Error("Le JSON ne contient pas une carte de preuve");
  if (hasForbiddenKey(card)) throw new Error("Le JSON contient une clé interdite");
  if (card.schema !== engine.PROOF_CARD_SCHEMA) throw new Error("Schéma kelvanor.proof_card.v1 requis");
  const integrity = record(card.integrity);
  if (
    integrity.algorithm !== "SHA-256" ||
    integrity.canonicalization !== "recursive-key-sort-json-v1" ||
    integrity.scope !== "canonical_document_without_integrity" ||
    typeof integrity.digest !== "string" ||
    !HEX_64.test(integrity.digest)
  ) {
    throw new Error("Métadonnées SHA-256 absentes ou incompatibles");
  }
  const body = { ...card };
  delete body.integrity;
  if ((await digest(engine.canonicalJson(body))) !== integrity.digest.toLowerCase()) {
    throw new Error("SHA-256 incohérent : la carte a été modifiée");
  }
  const audit = engine.proofCardPrivacyAudit(card);
  if (!audit.ok) throw new Error(`Carte refusée par le contrôle de confidentialité : ${audit.violations.join(", ")}`);
  const filled = (value) => typeof value === "string" && value.trim() !== "";
  if (!filled(record(card.protocol).execution_mode) && !filled(record(card.model).execution_mode)) {
    throw new Error("Carte antérieure à RC19 : exportez une carte fraîche avec le mode CPU/GPU");
  }
  const blockers = engine.privateMachineProofCardBlockers(card, slot, true);
  if (blockers.length) throw new Error(`Carte incompatible : ${blockers.join(" · ")}`);
  return JSON.parse(JSON.stringify(card));
}

// Bytes of `value` in UTF-8.
export function utf8Length(value) {
  return new TextEncoder().encode(String(value)).length;
}

// Half away from zero on the shortest decimal text, then French digits:
// narrow no-break space between thousands, a decimal comma, one decimal at
// most and none for a whole number.
export function privateMachineMetricValue(value, unit) {
  if (typeof value !== "number" || !Number.isFinite(value)) return "n/a";
  const [mantissa, exponent] = Math.abs(value).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const shift = Number(exponent) - (digits.length - 1) + 1;
  let tenths = BigInt(digits);
  if (shift >= 0) {
    tenths *= 10n ** BigInt(shift);
  } else {
    const divisor = 10n ** BigInt(-shift);
    const rest = tenths % divisor;
    tenths /= divisor;
    if (2n * rest >= divisor) tenths += 1n;
  }
  const whole = (tenths / 10n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, NARROW_NO_BREAK_SPACE);
  const tenth = tenths % 10n;
  const sign = value < 0 && tenths !== 0n ? "-" : "";
  return `${sign}${whole}${tenth === 0n ? "" : `,${tenth}`} ${unit}`;
}

function machineLine(machine) {
  const amount = (value) => (value === null || value === undefined ? "?" : textOf(value));
  return `${textOf(machine.cpu)} · ${textOf(machine.gpu)} · ${amount(machine.ram_gb)} Go RAM · ${amount(machine.vram_gb)} Go VRAM`;
}

export function protocolLine(protocol) {
  return `${textOf(protocol.model)} · ${textOf(protocol.runtime)} · Ollama ${textOf(protocol.ollama_version)} · mode ${textOf(protocol.execution_mode)}`;
}

export function privateMachineComparisonMarkdown(result) {
  if (!isObject(result)) return "";
  const summary = record(result.summary);
  const machines = record(result.machines);
  const item = (value) => `- ${value}`;
  const lines = [
    "# Comparaison privée de deux machines",
    "",
    item(`État : ${textOf(summary.headline)}`),
    item(`Conclusion bornée : ${textOf(summary.statement)}`),
    item(`Machine A : ${machineLine(record(machines.a))}`),
    item(`Machine B : ${machineLine(record(machines.b))}`),
    isObject(result.protocol) ? item(`Protocole : ${protocolLine(result.protocol)}`) : item("Protocole : comparaison suspendue"),
    "",
  ];
  if (result.comparable === true) {
    lines.push(
      "## Mesures",
      "",
      ...(Array.isArray(result.metrics) ? result.metrics : []).map((metric) =>
        item(
          `${textOf(metric.label)} : A ${privateMachineMetricValue(metric.a, metric.unit)} · B ${privateMachineMetricValue(metric.b, metric.unit)}`,
        ),
      ),
    );
  } else {
    lines.push("## Blocages", "", ...(Array.isArray(result.blockers) ? result.blockers : []).map((blocker) => item(textOf(blocker))));
  }
  lines.push(
    "",
    "## Limites",
    "",
    ...(Array.isArray(result.limitations) ? result.limitations : []).map((limitation) => item(textOf(limitation))),
    item("Déclaration propriétaire : non attestée."),
    item("Découverte réseau : aucune."),
    item("Synchronisation implicite : aucune."),
    "",
    "Produit localement par Kelvanor Local Tarvelo.",
  );
  return lines.join("\n");
}

export function metricGapLine(metric) {
  const interpretation = {
    a_measured_faster: "A mesurée plus rapide",
    b_measured_faster: "B mesurée plus rapide",
    measured_close: "Écart inférieur à 3 %",
  }[metric?.interpretation] ?? "Écart non interprétable";
  const gap = metric?.relative_gap_percent;
  return gap === null || gap === undefined ? interpretation : `${interpretation} · écart ${gap} %`;
}

// The drawing's texts of one slot: an empty slot's three lines, or a loaded card's four.
export function slotLines(slot, card) {
  const label = slot === "b" ? "Machine B" : "Machine A";
  if (!isObject(card)) {
    return [label, "Carte requise", slot === "b" ? "Importe la carte exportée sur l'autre PC." : "Utilise la mesure actuelle ou importe un JSON."];
  }
  const machine = record(card.machine);
  const model = record(card.model);
  const measurement = record(card.measurement);
  const protocol = record(card.protocol);
  const or = (value, fallback) => (textOf(value) === "" ? fallback : textOf(value));
  const amount = (value) => (value === null || value === undefined ? "?" : frenchFigure(value));
  return [
    `${label} · SHA vérifié`,
    `${or(machine.gpu, "GPU non précisé")} · ${frenchFigure(Number(measurement.tokens_per_second) || 0)} tok/s`,
    `${or(machine.cpu, "CPU non précisé")} · ${amount(machine.ram_gb)} Go RAM · ${or(model.ref, "modèle inconnu")}`,
    `${or(model.runtime, "?")} · Ollama ${or(model.ollama_version, "?")} · ${or(protocol.execution_mode || model.execution_mode, "?")} · ${textOf(record(card.integrity).digest).slice(0, 12)}…`,
  ];
}
