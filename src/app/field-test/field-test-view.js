// @ts-check
// The field-test view beside the pure field-test.js: the chosen profile,
// the panel drawn from the machine context it is handed, and the replay
// document of the machine with the texts on screen.
import { els } from "../shell/elements.js";
import { pageStore } from "../page-store.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import {
  SELECTABLE_PROFILES,
  FIELD_TEST_PROFILES,
  effectiveFieldTestProfile,
  fieldTestMachineEntry,
  fieldTestProfile,
  fieldTestProofStatus,
  fieldTestRuntimeLine,
  selectedProfileKey,
} from "./field-test.js";
import { machineReplaySnapshot } from "./machine-replay.js";
import { currentMachineContext } from "../machine/current-context.js";
import { recommendationCandidateResources, recommendationEngineCandidates } from "../recommendation/recommendation-view.js";

export function selectedFieldTestProfile() {
  return selectedProfileKey(pageStore.slice("fieldTestProfile").get());
}

/** @param {import("../shell/store.js").View} view */
export function watchFieldTestProfile(view) {
  return pageStore.slice("fieldTestProfile").subscribe(view);
}

export function fieldTestState(ctx) {
  const entry = fieldTestMachineEntry(ctx, selectedFieldTestProfile());
  return { entry, proof: fieldTestProofStatus(entry) };
}

export function drawFieldTestPanel(ctx) {
  const select = els.fieldTestProfileSelect;
  options(select, SELECTABLE_PROFILES.map((key) => [key, FIELD_TEST_PROFILES[key]]), selectedFieldTestProfile());
  const box = els.fieldTestBox;
  if (!ctx.scan) {
    setText(els.fieldTestState, "scan requis");
    setEmpty(box, true);
    fill(box, "Scanne un portable, un vieux Core i7, une GTX 1080 Ti ou une RTX récente : Kelvanor dira quoi tenter, quoi éviter et quelle preuve locale obtenir.");
    setText(els.continueFieldTestBtn, "Analyser ce PC");
    setDisabled(els.continueFieldTestBtn, false);
    for (const id of ["copyFieldTestBtn", "copyFieldTestJsonBtn", "downloadFieldTestJsonBtn"]) setDisabled(els[id], true);
    return;
  }
  const { entry, proof } = fieldTestState(ctx);
  const summary = fieldTestProfile(ctx);
  const eff = effectiveFieldTestProfile(ctx.scan, selectedFieldTestProfile());
  const doctor = entry.hardware_doctor;
  const milestones = entry.activation_funnel?.milestones || {};
  const reached = (key) => milestones[key]?.reached === true;
  setText(els.fieldTestState, proof.complete ? "fiche prête" : `${proof.missing.length} preuve(s) manquante(s)`);
  setEmpty(box, false);
  fill(
    box,
    h("strong", {}, summary.machineClass),
    h("p", {}, summary.verdict),
    h("p", {}, `Profil exporté : ${eff.label} · source : ${eff.source}${eff.source === "manual" ? ` · auto aurait choisi ${FIELD_TEST_PROFILES[eff.inferred]}` : ""}`),
    h("p", {}, fieldTestRuntimeLine(ctx)),
    h(
      "p",
      {},
      doctor ? `Doctor : ${doctor.score}/100 · ${doctor.ram_modules || "?"} module(s) RAM · ${doctor.ram_channel} · ${doctor.ram_clock}` : "Doctor : signaux à confirmer",
    ),
    h(
      "p",
      {},
      `Activation locale : analyse ${reached("scan_success") ? "faite" : "à faire"} · modèle conseillé ${reached("recommended_model_ready") ? "prêt" : "à préparer"} · premier benchmark ${reached("first_benchmark_success") ? "fait" : "à lancer"}. Aucune télémétrie.`,
    ),
    h("ol", { class: "field-steps" }, summary.nextActions.map((line, index) => h("li", {}, `Étape ${index + 1} : ${line}`))),
    h(
      "ul",
      { class: "field-checks" },
      proof.checks.map((item) => h("li", { class: item.ok ? "ok" : "warn", "data-field-check": item.key }, `${item.label} · ${item.ok ? "fait" : "à faire"}`)),
    ),
    h(
      "p",
      { class: "field-gate" },
      proof.complete
        ? "Les sept contrôles sont validés. La fiche JSON peut être exportée puis vérifiée."
        : `Export bloqué : prochaine étape, ${proof.next ? proof.next.label : "compléter la recette"}.`,
    ),
  );
  setText(els.continueFieldTestBtn, proof.complete ? "Toutes les preuves sont prêtes" : proof.next?.action || "Continuer la recette");
  setDisabled(els.continueFieldTestBtn, proof.complete);
  setDisabled(els.copyFieldTestBtn, false);
  setDisabled(els.copyFieldTestJsonBtn, !proof.complete);
  setDisabled(els.downloadFieldTestJsonBtn, !proof.complete);
}

// The sheet of the page's current machine.
export function renderFieldTestPanel() {
  drawFieldTestPanel(currentMachineContext());
}

// The replay document of the current machine, with the texts on screen.
export function currentMachineReplaySnapshot(scenarioKey) {
  const listed = recommendationEngineCandidates("polyvalent", 4) || [];
  return machineReplaySnapshot(currentMachineContext(), scenarioKey, {
    selectedProfile: selectedFieldTestProfile(),
    candidates: listed.map((candidate) => ({ ...candidate, resources: recommendationCandidateResources(candidate) })),
    ui: {
      gpu: els.topGpuText?.textContent,
      vram: els.topVramText?.textContent,
      ram: els.topRamText?.textContent,
      runtime: els.topOllamaText?.textContent,
      field_test: els.fieldTestBox?.textContent,
    },
  });
}
