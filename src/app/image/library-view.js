// @ts-check
// The model library section of the image panel: its badge, its three tabs,
// the catalog list with each model's state, plan box and packs, the
// installed tab and the transfer tab with the last export receipt.
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import {
  categoryLabel,
  categoryLine,
  downloadBoxLines,
  exportReceiptLines,
  imageLibraryBadge,
  imageModelCatalogView,
  imageModelDownloadView,
  imageModelInventoryView,
  imageModelLibraryReportSnapshot as snapshotOf,
  imageModelPlanView,
  imageModelStatus,
  installStep,
  inventoryListing,
  isActiveDownloadStatus,
  libraryTab,
  modelFileLine,
  modelSourceLine,
  modelVramLine,
  packLine,
  planSpaceLine,
  transferNextStep,
} from "./library-text.js";
import { imageValues } from "./image-values.js";

const TAB_BUTTONS = { packs: "imageLibraryPacksTab", installed: "imageLibraryInstalledTab", transfer: "imageLibraryTransferTab" };
const TAB_PANELS = { packs: "imageLibraryPacksPanel", installed: "imageLibraryInstalledPanel", transfer: "imageLibraryTransferPanel" };

export function libraryViews() {
  return {
    catalog: imageModelCatalogView(imageValues.catalog),
    inventory: imageModelInventoryView(imageValues.inventory),
    download: imageModelDownloadView(imageValues.download),
    receipt: imageValues.workflowExportReceipt,
  };
}

export function imageModelDownloadIsActive() {
  return isActiveDownloadStatus(imageModelDownloadView(imageValues.download)?.status);
}

export function imageModelLibraryReportSnapshot() {
  return snapshotOf(libraryViews());
}

// What the library proves so far: a download still under way proves nothing
// yet, so its progress is left out and only the model it fetches stays.
export function imageModelLibraryEvidence() {
  const snapshot = imageModelLibraryReportSnapshot();
  const download = snapshot.active_or_last_download;
  if (!download || !isActiveDownloadStatus(download.status)) return snapshot;
  return { ...snapshot, active_or_last_download: { model_id: download.model_id, under_way: true } };
}

export function clearImageModelDownloadPolling() {
  if (imageValues.downloadPollTimer) clearTimeout(imageValues.downloadPollTimer);
  imageValues.downloadPollTimer = 0;
}

export function setImageModelLibraryTab(value) {
  const tab = libraryTab(value);
  imageValues.libraryTab = tab;
  for (const name of Object.keys(TAB_BUTTONS)) {
    const button = els[TAB_BUTTONS[name]];
    if (button) {
      button.classList.toggle("active", name === tab);
      button.setAttribute("aria-selected", String(name === tab));
      button.tabIndex = name === tab ? 0 : -1;
    }
    if (els[TAB_PANELS[name]]) els[TAB_PANELS[name]].hidden = name !== tab;
  }
}

function actionButton(label, attribute, value, extra = {}) {
  return h("button", { type: "button", [attribute]: value, ...extra }, label);
}

function installButton(modelId, plan) {
  const step = installStep(plan);
  return step.action === "install"
    ? actionButton(step.label, "data-install-image-model", modelId, { class: "primary" })
    : actionButton(step.label, "data-prepare-image-model", modelId);
}

function modelActions(model, status, plan) {
  if (status.key === "verified") {
    return [
      actionButton("Revérifier", "data-verify-image-model", model.id),
      actionButton("Supprimer", "data-remove-image-model", model.id, { class: "danger subtle" }),
    ];
  }
  return [installButton(model.id, plan), actionButton("Vérifier localement", "data-verify-image-model", model.id)];
}

function planBox(plan) {
  return h(
    "div",
    { class: `image-model-plan ${plan.action_available ? "ready" : "blocked"}` },
    h("strong", {}, plan.headline),
    h("p", {}, plan.summary),
    h("p", { class: "image-model-plan-space" }, planSpaceLine(plan)),
  );
}

function packRow(pack) {
  return h(
    "div",
    { class: "image-workflow-pack" },
    h("strong", {}, pack.label),
    h("p", {}, pack.summary),
    h("p", {}, packLine(pack)),
    actionButton("Exporter le workflow", "data-export-image-workflow", pack.id),
  );
}

function modelRow(model, catalog, views) {
  const plan = imageModelPlanView(imageValues.installPlans?.[model.id]);
  const status = imageModelStatus(model.id, {
    verification: imageValues.verifications?.[model.id],
    download: views.download,
    plan,
    inventory: views.inventory,
  });
  return h(
    "div",
    { class: `image-model-row ${status.key}`, "data-image-model-id": model.id },
    h("div", { class: "image-model-title" }, h("strong", {}, model.label), h("span", { class: `image-model-state ${status.key}` }, status.label)),
    h("p", {}, modelFileLine(model)),
    h("p", {}, modelSourceLine(model)),
    h("p", {}, modelVramLine(model)),
    h("div", { class: "row-actions" }, modelActions(model, status, plan)),
    plan ? planBox(plan) : null,
    catalog.workflow_packs.filter((pack) => pack.required_model_id === model.id).map(packRow),
  );
}

function renderCatalogList(views) {
  const list = els.imageModelCatalogList;
  if (!list) return;
  const catalog = views.catalog;
  setEmpty(list, !catalog || catalog.models.length === 0);
  if (!catalog) {
    fill(list, "Catalogue borné indisponible.");
    return;
  }
  fill(list, catalog.models.map((model) => modelRow(model, catalog, views)));
}

export function renderImageModelInventory(views = libraryViews()) {
  const inventory = views.inventory;
  const button = els.inspectImageModelLibraryBtn;
  setDisabled(button, imageModelDownloadIsActive());
  setText(button, inventory ? "Actualiser l'inventaire" : "Inspecter la bibliothèque");
  const summary = els.imageModelInventorySummary;
  const list = els.imageModelInventoryList;
  if (!inventory) {
    fill(
      summary,
      h("strong", {}, imageValues.libraryError ? "Inventaire interrompu" : "Inventaire non lancé"),
      h("span", {}, imageValues.libraryError || "Seuls les dossiers de modèles ComfyUI seront parcourus ; aucune image ni workflow personnel."),
    );
    fill(list);
    setEmpty(list, true);
    return;
  }
  fill(summary, h("strong", {}, inventory.headline), h("span", {}, `${inventory.summary}${inventory.truncated ? " · liste tronquée" : ""}`));
  setEmpty(list, inventory.status !== "ready");
  if (inventory.status !== "ready") {
    fill(list, h("p", {}, inventory.summary));
    return;
  }
  const listing = inventoryListing(inventory);
  fill(
    list,
    h("dl", { class: "image-model-categories" }, inventory.categories.map((c) => [h("dt", {}, categoryLabel(c.id)), h("dd", {}, categoryLine(c))])),
    listing.empty ? h("p", {}, listing.empty) : h("ul", {}, listing.items.map((item) => h("li", {}, item.line))),
    listing.more ? h("p", {}, listing.more) : null,
  );
}

export function renderImageModelDownload(views = libraryViews()) {
  const lines = downloadBoxLines(views.download);
  setDisabled(els.cancelImageModelDownloadBtn, lines.stopDisabled);
  setText(els.cancelImageModelDownloadBtn, lines.stopLabel);
  if (els.imageModelDownloadBox) els.imageModelDownloadBox.className = `image-model-download-box ${lines.box}`;
  setText(els.imageModelDownloadHeadline, lines.headline);
  setText(els.imageModelDownloadSummary, lines.summary);
  setText(els.imageModelDownloadBytes, lines.bytes);
  if (els.imageModelDownloadProgress) els.imageModelDownloadProgress.value = lines.bar;
  setText(els.imageModelDownloadProgressText, lines.progress);
  const next = els.imageModelDownloadNext;
  if (next) {
    const run = views.download;
    const plan = run ? imageModelPlanView(imageValues.installPlans?.[run.model.id]) : null;
    const step = transferNextStep(run, plan);
    next.hidden = !step;
    fill(next, step ? installButton(run.model.id, plan) : null);
  }
  const receipt = els.imageWorkflowExportReceipt;
  if (receipt) {
    receipt.hidden = !views.receipt;
    const [title, label, file, note] = exportReceiptLines(views.receipt);
    fill(receipt, views.receipt ? [h("strong", {}, title), h("p", {}, label), h("p", {}, file), h("p", {}, note)] : null);
  }
}

// A library as a prepared state gives it (catalog, inventory, plans,
// checks, transfer, export receipt), shown on the given tab.
export function adoptCannedImageModelLibrary({ catalog, inventory, plans, verifications, download, receipt }, tab) {
  Object.assign(imageValues, { catalog, libraryError: "", inventory, installPlans: plans, verifications, download, workflowExportReceipt: receipt, libraryTab: libraryTab(tab) });
  renderImageModelLibrary();
}

export function renderImageModelLibrary() {
  const views = libraryViews();
  setText(els.imageModelLibraryState, imageLibraryBadge(views));
  setImageModelLibraryTab(imageValues.libraryTab);
  renderCatalogList(views);
  renderImageModelInventory(views);
  renderImageModelDownload(views);
}
