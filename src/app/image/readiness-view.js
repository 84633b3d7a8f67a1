// @ts-check
// The readiness verdict and the installer hand-off blocks of the panel
// "Génération d'images locale". Every document text goes in as textContent.
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { nativeSystemName } from "../machine/scan-facts.js";
import {
  COMFY_DOWNLOAD_ORIGIN,
  HANDOFF_IDLE_BOUNDARY,
  IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA,
  READINESS_IDLE_BOUNDARY,
  handoffPlanBoundaryText,
  handoffSystemTexts,
  imageInstallHandoffBadge,
  imageInstallHandoffSummary,
  imageReadinessStatusClass,
  imageReadinessStatusLabel,
  imageReadinessSummary,
  readinessBoundaryText,
  supportLevelLabel,
} from "./readiness-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { imageReadiness, imageValues, watchImageReadiness } from "./image-values.js";
import { readScan } from "../machine/machine-slices.js";

const CHECK_TONES = new Set(["ok", "warn", "bad"]);

// While an assessment runs its button stays as the flow set it.
let assessing = false;

export function setAssessing(value) {
  assessing = Boolean(value);
}

function setBadge(element, label, tone) {
  if (!element) return;
  element.textContent = label;
  if (tone) element.setAttribute("class", tone);
  else element.removeAttribute("class");
}

function setBox(element, className, ...children) {
  if (!element) return;
  element.className = className;
  fill(element, ...children);
}

function fact(label, value) {
  return h("div", { class: "image-fact" }, h("span", {}, label), h("strong", {}, value));
}

export function setImageBoundary(sentence) {
  setText(els.imageReadinessBoundary, sentence);
}

function drawAssessButton() {
  const button = els.assessImageReadinessBtn;
  if (!button || assessing) return;
  setDisabled(button, !readScan());
  button.textContent = imageReadiness() ? "Recalculer le diagnostic" : "Évaluer IA Image";
}

export function renderImageReadinessPanel() {
  drawAssessButton();
  const badge = els.imageReadinessState;
  const box = els.imageReadinessBox;
  if (imageValues.readinessError) {
    setBadge(badge, "à relancer", "bad");
    setBox(box, "image-readiness-box empty is-error", h("strong", {}, "Diagnostic interrompu"), h("p", {}, imageValues.readinessError));
    return;
  }
  const report = imageReadinessSummary(imageReadiness());
  if (!report) {
    const scanned = Boolean(readScan());
    setBadge(badge, scanned ? "prête à évaluer" : "scan requis", scanned ? "warn" : "");
    setBox(
      box,
      "image-readiness-box empty",
      scanned
        ? "Le scan est disponible. Lancez l'évaluation IA Image pour choisir le parcours ComfyUI."
        : "Analysez la machine pour choisir un parcours ComfyUI selon le GPU, la VRAM, le pilote et l'espace disque.",
    );
    setImageBoundary(READINESS_IDLE_BOUNDARY);
    return;
  }
  setBadge(badge, imageReadinessStatusLabel(report.status), imageReadinessStatusClass(report.status));
  const path = report.installation_path;
  setBox(
    box,
    `image-readiness-box is-${report.status}`,
    h("span", { class: "image-block-label" }, "Verdict matériel"),
    h("strong", {}, report.headline),
    h("p", {}, report.summary),
    h(
      "div",
      { class: "image-facts" },
      fact("Parcours conseillé", path.label || "À déterminer"),
      fact("Niveau de support", supportLevelLabel(path.support_level)),
      fact("Preuve", "Estimation matérielle · rendu non mesuré"),
    ),
    h(
      "div",
      { class: "image-readiness-checks" },
      report.checks.map((check) =>
        h("div", { class: `image-readiness-check ${CHECK_TONES.has(check.status) ? check.status : "unknown"}` }, h("strong", {}, check.label), h("span", {}, check.detail)),
      ),
    ),
    h(
      "details",
      { class: "image-readiness-details" },
      h("summary", {}, "Étapes et limites du diagnostic"),
      h("ol", {}, report.next_actions.map((action) => h("li", {}, h("strong", {}, action.label), " ", h("span", {}, action.detail)))),
      h("ul", {}, report.limits.map((limit) => h("li", {}, limit))),
    ),
  );
  if (path.documentation_url && els.openComfyDocsBtn) els.openComfyDocsBtn.setAttribute("data-open-url", path.documentation_url);
  setImageBoundary(readinessBoundaryText(report));
}

function enableLaunch(label) {
  setDisabled(els.launchComfyInstallerBtn, false);
  setText(els.launchComfyInstallerBtn, label);
}

export function renderImageInstallHandoff() {
  const button = els.launchComfyInstallerBtn;
  setDisabled(button, true);
  setText(button, imageReadiness() ? "Préflight d'installation..." : "Vérifier d'abord le PC");
  const box = els.imageInstallHandoffBox;
  const plan = imageInstallHandoffSummary(imageValues.handoff);
  const receipt = imageValues.handoffReceipt;

  if (imageValues.handoffError) {
    setBox(box, "image-install-handoff-box is-error", h("strong", {}, "Relais officiel interrompu"), h("p", {}, imageValues.handoffError));
    if (plan?.action_available) enableLaunch("Réessayer le téléchargement officiel");
    setImageBoundary("Aucune installation n'est attestée. Kelvanor n'a exécuté aucun installateur et n'a téléchargé aucun modèle.");
    return;
  }
  if (receipt?.schema_version === IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA) {
    setBox(
      box,
      "image-install-handoff-box is-opened",
      h("span", { class: "image-block-label" }, "Relais navigateur"),
      h("strong", {}, "Téléchargement officiel ouvert"),
      h("p", {}, "Le navigateur gère maintenant le fichier ComfyUI. Kelvanor ne l'a pas exécuté et ne considère pas l'application comme installée."),
      h(
        "div",
        { class: "image-facts" },
        fact("Source", String(receipt.source_origin || COMFY_DOWNLOAD_ORIGIN)),
        fact("Installateur exécuté", "Non"),
        fact("Modèle téléchargé", "Non"),
      ),
    );
    enableLaunch("Rouvrir le téléchargement officiel");
    setImageBoundary("Navigateur ouvert après confirmation native · installation non attestée · aucun modèle ou custom node ajouté par Kelvanor.");
    return;
  }
  if (!plan) {
    setBox(
      box,
      "image-install-handoff-box empty",
      h("strong", {}, "Relais d'installation en attente"),
      h("p", {}, imageReadiness() ? "Le préflight officiel est en cours." : "Le téléchargement officiel ne sera proposé qu'après le préflight matériel."),
    );
    setImageBoundary(HANDOFF_IDLE_BOUNDARY);
    return;
  }
  const badge = imageInstallHandoffBadge(plan.status);
  const p = plan.preflight;
  const reasons = plan.blockers.length || plan.warnings.length;
  const words = handoffSystemTexts(plan, nativeSystemName(readScan()));
  setBox(
    box,
    `image-install-handoff-box is-${plan.status}`,
    h("span", { class: "image-block-label" }, "Installation guidée"),
    h("div", { class: "image-handoff-head" }, h("strong", {}, plan.headline), h("span", { class: badge.tone ? `image-handoff-badge ${badge.tone}` : "image-handoff-badge" }, badge.label)),
    h("p", {}, words.summary),
    h(
      "div",
      { class: "image-facts" },
      fact("Source", `${plan.source.publisher} · bêta`),
      fact("Stockage", `${p.storage_free_gb === null ? "non confirmé" : `${frenchFigure(p.storage_free_gb)} Go libres`} · minimum ${frenchFigure(p.storage_minimum_gb)} Go`),
      fact("VRAM", `${p.dedicated_vram_gb === null ? "non confirmée" : `${frenchFigure(p.dedicated_vram_gb)} Go`} · vitesse non mesurée`),
      fact("Pilote", p.driver_confirmed ? "confirmé par le scan" : "non confirmé"),
    ),
    reasons
      ? h(
          "details",
          { class: "image-handoff-reasons" },
          h("summary", {}, "Pourquoi ce verdict ?"),
          plan.blockers.length ? h("ul", { class: "bad" }, plan.blockers.map((item) => h("li", {}, item))) : null,
          plan.warnings.length ? h("ul", {}, plan.warnings.map((item) => h("li", {}, item))) : null,
        )
      : null,
    h("p", {}, words.closing),
  );
  // The summary's default label names the unavailable action; an available
  // one without its own label says what it does.
  if (plan.action_available) enableLaunch(String(imageValues.handoff.action_label || "") || "Ouvrir le téléchargement officiel");
  else setText(button, "Téléchargement indisponible");
  setImageBoundary(handoffPlanBoundaryText(plan.action_available));
}

watchImageReadiness(renderImageReadinessPanel);
