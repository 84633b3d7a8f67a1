// @ts-check
// The "Comparer deux machines" panel: two proof cards, each verified before
// it enters memory, compared on one exact protocol without any network.
// Nothing of it is stored; the cards come from other machines, so every
// value they hold reaches the panel as text only.

import { BENCHMARK_PROOF_ENGINE as engine } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { h, fill } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import { copyText } from "../shell/clipboard.js";
import {
  CARD_TOO_LARGE,
  PRIVATE_MACHINE_CARD_MAX_BYTES,
  metricGapLine,
  privateMachineComparisonMarkdown as comparisonMarkdown,
  privateMachineMetricValue,
  protocolLine,
  slotLines,
  utf8Length,
  validateComparisonCard,
} from "./comparison-text.js";
import { sha256Hex } from "./proof-view.js";
import { finalizedProofCard } from "./proof-card-actions.js";

import { isObject } from "../shell/values.js";
import { journeyProofBenchmark } from "../machine-panel/machine-now.js";

const slotOf = (slot) => (slot === "b" ? "b" : "a");

function emptyMemory() {
  return { cards: { a: null, b: null }, integrity: { a: false, b: false }, ownerConfirmed: false, result: null };
}

// The panel's memory: the two cards, their checks, the owner's statement and
// the last result. Only this panel reads or changes it.
let comparisonMemory = emptyMemory();

export function privateMachineComparisonMemory() {
  return comparisonMemory;
}

const memory = privateMachineComparisonMemory;

export function validatePrivateMachineProofCard(card, slot) {
  return validateComparisonCard(card, slotOf(slot), { engine, digest: sha256Hex });
}

export async function setPrivateMachineComparisonCard(slot, card) {
  const key = slotOf(slot);
  const verified = await validatePrivateMachineProofCard(card, key);
  const panel = memory();
  panel.cards[key] = verified;
  panel.integrity[key] = true;
  panel.ownerConfirmed = false;
  panel.result = null;
  renderPrivateMachineComparison();
  return verified;
}

// A file is measured before it is read, and its text again in UTF-8.
export async function importPrivateMachineComparisonCard(slot, file) {
  if (!file || Number(file.size) > PRIVATE_MACHINE_CARD_MAX_BYTES) throw new Error(CARD_TOO_LARGE);
  const content = await file.text();
  if (utf8Length(content) > PRIVATE_MACHINE_CARD_MAX_BYTES) throw new Error(CARD_TOO_LARGE);
  return setPrivateMachineComparisonCard(slot, JSON.parse(content));
}

function fileInput(slot) {
  return slotOf(slot) === "b" ? els.privateMachineCardBInput : els.privateMachineCardAInput;
}

export function openPrivateMachineImport(slot) {
  fileInput(slot)?.click();
}

export async function handlePrivateMachineCardInput(slot, event) {
  const input = event?.target ?? fileInput(slot);
  const file = input?.files?.[0];
  if (!file) return;
  try {
    await importPrivateMachineComparisonCard(slot, file);
    setStatus(`Carte ${slotOf(slot).toUpperCase()} vérifiée et chargée en mémoire`, "ok");
  } catch (error) {
    setStatus(`Import refusé : ${errorText(error)}`, "warn");
  } finally {
    if (input) input.value = "";
  }
}

export function handlePrivateMachineOwnerConsent() {
  const panel = memory();
  panel.ownerConfirmed = els.privateMachineOwnerConsent?.checked === true;
  panel.result = null;
  renderPrivateMachineComparison();
}

export async function useCurrentProofCardForPrivateComparison() {
  try {
    const journey = journeyProofBenchmark();
    await setPrivateMachineComparisonCard("a", await finalizedProofCard(isObject(journey?.result) ? journey.result : undefined));
    setStatus("Mesure actuelle chargée comme machine A", "ok");
  } catch (error) {
    setStatus(`Carte actuelle indisponible : ${errorText(error)}`, "warn");
  }
}

export function comparePrivateMachines() {
  const panel = memory();
  const result = engine.comparePrivateMachineProofCards({
    card_a: panel.cards.a,
    card_b: panel.cards.b,
    integrity_a_verified: panel.integrity.a,
    integrity_b_verified: panel.integrity.b,
    owner_confirmed: panel.ownerConfirmed,
    generated_at: new Date().toISOString(),
  });
  panel.result = result;
  renderPrivateMachineComparison();
  if (result.comparable) setStatus("Écart privé calculé sur protocole identique", "ok");
  else setStatus(`Comparaison suspendue : ${result.blockers.join(" · ")}`, "warn");
  return result;
}

export function privateMachineComparisonMarkdown(result = memory().result) {
  return comparisonMarkdown(result);
}

export async function copyPrivateMachineComparison() {
  const result = memory().result;
  if (!result) return;
  await copyText(privateMachineComparisonMarkdown(result), "Bilan privé copié");
}

export function resetPrivateMachineComparison() {
  comparisonMemory = emptyMemory();
  for (const input of [els.privateMachineCardAInput, els.privateMachineCardBInput]) if (input) input.value = "";
  renderPrivateMachineComparison();
  setStatus("Comparaison privée effacée de la mémoire", "ok");
}

function drawSlot(element, slot, card) {
  if (!element) return;
  element.className = `private-machine-slot ${card ? "ready" : "empty"}`;
  const [title, ...lines] = slotLines(slot, card);
  fill(element, h("strong", {}, title), lines.map((line) => h("span", {}, line)));
}

function metricBlock(metric) {
  return h(
    "div",
    { class: "private-machine-metric" },
    h("strong", {}, String(metric.label ?? "")),
    h("span", {}, `A ${privateMachineMetricValue(metric.a, metric.unit)}`),
    h("span", {}, `B ${privateMachineMetricValue(metric.b, metric.unit)}`),
    h("small", {}, metricGapLine(metric)),
  );
}

function emptyText(loaded, confirmed) {
  if (loaded === 0) {
    return "Aucune découverte réseau ni synchronisation implicite. Les cartes restent uniquement en mémoire jusqu'à la fermeture ou la réinitialisation.";
  }
  if (loaded === 1) return "Une carte est vérifiée. Ajoutez la seconde carte exportée avec le même protocole.";
  return confirmed ? "Deux cartes vérifiées. Lancez la comparaison locale." : "Deux cartes vérifiées. Confirmez que vous contrôlez les deux machines.";
}

export function renderPrivateMachineComparison() {
  const panel = memory();
  const { cards, integrity, ownerConfirmed, result } = panel;
  const loaded = (cards.a ? 1 : 0) + (cards.b ? 1 : 0);
  const bothReady = Boolean(cards.a && cards.b && integrity.a && integrity.b);
  if (els.privateMachineComparisonState) {
    els.privateMachineComparisonState.textContent = result
      ? result.comparable
        ? "écart mesuré"
        : "comparaison suspendue"
      : `${loaded}/2 carte${loaded === 2 ? "s" : ""}`;
  }
  drawSlot(els.privateMachineCardASlot, "a", cards.a);
  drawSlot(els.privateMachineCardBSlot, "b", cards.b);
  if (els.privateMachineOwnerConsent) {
    els.privateMachineOwnerConsent.disabled = !bothReady;
    els.privateMachineOwnerConsent.checked = bothReady && ownerConfirmed;
  }
  if (els.comparePrivateMachinesBtn) els.comparePrivateMachinesBtn.disabled = !(bothReady && ownerConfirmed);
  if (els.copyPrivateMachineComparisonBtn) els.copyPrivateMachineComparisonBtn.disabled = !result;
  if (els.resetPrivateMachineComparisonBtn) els.resetPrivateMachineComparisonBtn.disabled = !(loaded || result);
  const box = els.privateMachineComparisonBox;
  if (!box) return;
  if (!result) {
    box.className = "private-machine-comparison-box empty";
    box.textContent = emptyText(loaded, ownerConfirmed);
    return;
  }
  const summary = isObject(result.summary) ? result.summary : {};
  const head = h("div", { class: "private-machine-comparison-head" }, h("strong", {}, String(summary.headline ?? "")), h("p", {}, String(summary.statement ?? "")));
  if (!result.comparable) {
    box.className = "private-machine-comparison-box suspended";
    fill(
      box,
      head,
      h("p", { class: "private-machine-blockers" }, result.blockers.join(" · ")),
      h("p", { class: "private-machine-limit" }, "Aucun chiffre, vainqueur global, cause ou achat n'est déduit."),
    );
    return;
  }
  box.className = "private-machine-comparison-box comparable";
  fill(
    box,
    head,
    h("p", { class: "private-machine-protocol" }, protocolLine(result.protocol)),
    h("div", { class: "private-machine-metrics" }, result.metrics.map(metricBlock)),
    h(
      "p",
      { class: "private-machine-limit" },
      "Performance ponctuelle uniquement · qualité non comparée · aucun vainqueur global · aucun conseil d'achat · identité non attestée.",
    ),
  );
}
