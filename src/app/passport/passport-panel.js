// @ts-check
// The "Instantané IA" panel: its three states (none, current, stale), drawn
// from the page's passport and its currency.

import { els } from "../shell/elements.js";
import { callLogged } from "../shell/call-logged.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { capabilityPassportPanelView } from "./passport-text.js";
import { capabilityPassportIsCurrent } from "../readiness/passport-currency.js";
import { renderVelmoraProofExport } from "../proof/export-panel-view.js";
import { readScan } from "../machine/machine-slices.js";
import { readCapabilityPassport } from "../readiness/passport-live.js";
import { watchReadinessReport } from "../readiness/report-follow.js";


// The bridge, the lane and the proof export open only on a current passport:
// they redraw after it, once the change that redrew it is over. The bridge's
// and the lane's views stand on a floor above, so they are handed in at
// composition.
/** @type {Array<() => void>} */
let passportDependents = [];

/** @param {Array<() => void>} views */
export function redrawAfterPassportPanel(views) {
  passportDependents = [...views];
}

// Each redraws apart: one failing must not leave the others stale.
function redrawPassportDependents() {
  for (const view of [...passportDependents, renderVelmoraProofExport]) callLogged(view);
}

/** @returns {void} */
export function renderCapabilityPassportPanel() {
  setTimeout(redrawPassportDependents, 0);
  const passport = readCapabilityPassport();
  const view = capabilityPassportPanelView({ hasScan: Boolean(readScan()), passport, current: capabilityPassportIsCurrent(passport) });
  setDisabled(els.generateCapabilityPassportBtn, !view.generate);
  setDisabled(els.copyCapabilityPassportBtn, !view.keep);
  setDisabled(els.downloadCapabilityPassportBtn, !view.keep);
  setText(els.capabilityPassportState, view.state);
  const box = els.capabilityPassportBox;
  if (!box) return;
  box.className = view.empty ? "capability-passport-box empty" : "capability-passport-box";
  if (view.cells) {
    fill(
      box,
      h("div", { class: "capability-passport-grid" }, ...view.cells.map(([label, value]) => h("div", {}, h("span", {}, label), h("strong", {}, value)))),
      h("p", { class: "capability-passport-digest" }, h("code", {}, view.digest), " ", view.note),
    );
  } else if (view.heading) fill(box, h("strong", {}, view.heading), h("p", {}, view.text));
  else fill(box, view.text);
}

// The passport is current while the report's sources have not moved since
// it was made, and the views redrawn after it state the report: it redraws
// whenever one of them changes, whoever changed it.
watchReadinessReport(renderCapabilityPassportPanel);
