// @ts-check
// Drawing the machine views into the page's elements. Every function takes
// the element registry and a machine context and only writes the DOM.
import { frenchFigure, frenchNumber } from "../shell/numbers.js";
import { fill, h, setClippedText, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { unavailableTitle } from "../feature-functions.js";
import { catalogLines, catalogSnapshot } from "../verdict/catalog.js";
import { doctorSnapshotComplete, hardwareDoctorAnalysis, hardwareDoctorDocument } from "../doctor/doctor.js";
import { memoryChannelLabel } from "../doctor/doctor-labels.js";
import { decisionBoxTexts } from "../verdict/action-plan.js";
import { decisionStatusLabel, decisionTrendText, decisionLimitText, essentialJourneyState, modelOfMomentState, momentButtonLabel } from "../verdict/moment.js";
import { gbText, gpuDisplayLabel, installedModels, machineEncouragement, memoryDisplayLabel, ollamaRuntimeLabel, ollamaRuntimeShortLabel, osLabel, plural, ramOf, runtimeSummaryLabel, scoreLabel, scoreTone, fallbackVerdict, verdictUnavailableText, vramOf, WSL_NOT_APPLICABLE_TITLE, wslLineState } from "../machine/scan-facts.js";
import {
  KIND_LABELS,
  actionability,
  buildBuyingLinks,
  compatibleEntries,
  groupModelCards,
  modelCardStatus,
  modelKind,
  modelLine,
  modelTitle,
  modelTitleWithRef,
  newEntries,
  orderedCompatible,
  purchasesSuppressed,
  splitBlocked,
  topRecommendedModel,
  upgradeTitle,
  usableRef,
  verdictOf,
  verdictScore,
  verdictText,
  absolutize,
} from "../verdict/verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { readOllamaSilent } from "../machine/machine-slices.js";
import { confidenceLabel, probeSourceLabel, scanSourceLabel } from "../shell/confidence-text.js";
import { primaryBusyTexts } from "./primary-action.js";

// The top bar's runtime line, drawn again when an exchange learns whether
// Ollama's server answers.
export function renderTopRuntimeLine(els, scan) {
  setClippedText(els.topOllamaText, scan ? ollamaRuntimeShortLabel(scan, { silent: readOllamaSilent() }) : "--");
}

export function renderMachineCard(els, ctx) {
  const scan = ctx.scan;
  const noScan = ctx.analysisError ? "Analyse à relancer" : "Pas encore scannée";
  const rows = [
    ["cpuText", "topCpuText", stringOnly(scan?.cpu_name) || (scan ? "CPU inconnu" : "--")],
    ["ramText", "topRamText", gbText(scan?.ram_gb)],
    ["gpuText", "topGpuText", scan ? gpuDisplayLabel(scan) : "--"],
    ["vramText", "topVramText", scan ? memoryDisplayLabel(scan) : "--"],
    ["osText", "topOsText", scan ? osLabel(scan) : "--"],
  ];
  for (const [card, top, value] of rows) {
    setText(els[card], value);
    setClippedText(els[top], value);
  }
  setText(els.machineKey, scan ? stringOnly(scan.machine_key) || "machine locale" : "non scannée");
  setText(els.topMachineKey, scan ? stringOnly(scan.machine_key) || "machine locale" : noScan);
  setText(els.ollamaText, scan ? ollamaRuntimeLabel(scan) : "--");
  renderTopRuntimeLine(els, scan);
  setClippedText(els.sourceText, scan ? scanSourceLabel(scan.source) : "local");
  const models = installedModels(scan);
  setText(els.installedCount, plural(models.length, "modèle"));
  setEmpty(els.installedList, !models.length);
  fill(
    els.installedList,
    models.length
      ? models.map((model) => {
          const name = stringOnly(model.model_name) || stringOnly(model.name);
          const tag = stringOnly(model.model_tag) || stringOnly(model.tag);
          const size = finiteNumber(model.size_gb);
          return h(
            "div",
            { class: "model-card installed-model" },
            h("strong", {}, tag ? `${name}:${tag}` : name),
            h("span", {}, "Installé"),
            h("p", {}, `${size !== null ? `${frenchNumber(size, 1)} Go` : "taille inconnue"} - ${stringOnly(model.source) || stringOnly(model.runtime) || "local"}`),
          );
        })
      : "Aucun modèle Ollama détecté.",
  );
}

// The WSL line of the machine panel, drawn from the scan; before a scan the
// document's own text stays. A control whose action is not in this build
// keeps saying so.
export function renderWslLine(els, ctx) {
  if (!isObject(ctx.scan)) return;
  const line = wslLineState(ctx.scan);
  setText(els.wslStateText, line.state);
  setText(els.wslDetailText, line.detail);
  for (const button of [els.installWslBtn, els.copyWslCommandBtn]) {
    if (!button) continue;
    const missing = button.getAttribute("data-unavailable-action");
    // WSL controls do nothing where WSL does not apply: not shown at all.
    button.hidden = !line.applicable;
    button.disabled = !line.applicable || Boolean(missing);
    if (!line.applicable) button.title = WSL_NOT_APPLICABLE_TITLE;
    else if (missing) button.title = unavailableTitle(missing);
    else button.removeAttribute("title");
  }
}

function scoreOrb(score) {
  const tone = scoreTone(score);
  return h("div", { class: `score-orb ${tone}` }, h("strong", {}, score === null ? "--" : String(score)), h("span", {}, "/100"));
}

export function renderVerdictBlock(els, ctx, action) {
  const box = els.verdictBox;
  if (!box) return;
  const scan = ctx.scan;
  const verdict = verdictOf(ctx.compatibility);
  const score = verdictScore(verdict);
  const encouragement = machineEncouragement(scan);
  const top = topRecommendedModel(verdict, ctx);
  const topRef = top ? usableRef(top, ctx) : "";
  // The count the Modèles panel shows: every compatible model the verdict
  // lists, whether the page can drive it or not.
  const compatible = compatibleEntries(verdict).length;
  const near = splitBlocked(verdict, scan).near.length;
  const readiness = ctx.runtimeReadiness(topRef || ctx.flow.testModel);
  setEmpty(box, !scan && !ctx.compatibility);
  const vram = vramOf(scan);
  const ram = ramOf(scan);
  fill(
    box,
    h(
      "div",
      { class: "verdict-head" },
      scoreOrb(score),
      h(
        "div",
        {},
        h("span", { class: "label" }, "Potentiel matériel"),
        h("strong", { class: "verdict-score-label" }, scoreLabel(score, scan)),
        h("p", {}, `${compatible} modèle(s) compatibles · ${near} palier(s) proches`),
      ),
    ),
    readiness ? h("p", { class: `verdict-runtime ${stringOnly(readiness.tone)}` }, h("span", { class: "label" }, "État du runtime"), ` ${stringOnly(readiness.label)} · ${stringOnly(readiness.detail)}`) : null,
    h("p", { class: "verdict-text" }, ctx.compatibilityError ? verdictUnavailableText(ctx.compatibilityError) : verdictText(verdict) || fallbackVerdict(scan)),
    h(
      "div",
      { class: "verdict-cells" },
      h("div", { class: "verdict-cell" }, h("span", { class: "label" }, encouragement.title), h("p", {}, encouragement.text)),
      h("div", { class: "verdict-cell" }, h("span", { class: "label" }, action.label), h("p", {}, action.status)),
      top
        ? h("div", { class: "verdict-cell" }, h("span", { class: "label" }, "Modèle suivant"), h("p", {}, modelTitleWithRef(top, topRef)))
        : h("div", { class: "verdict-cell" }, h("span", { class: "label" }, "Blocage principal"), h("p", {}, encouragement.blocker)),
    ),
    h(
      "div",
      { class: "verdict-metrics" },
      h("span", {}, vram !== null ? `${Math.round(vram)} Go VRAM` : "VRAM inconnue"),
      h("span", {}, ram !== null ? `${Math.round(ram)} Go RAM` : "RAM inconnue"),
      h("span", {}, runtimeSummaryLabel(scan)),
    ),
  );
  setClippedText(els.scoreText, score === null ? "--" : `${score}/100`);
  if (els.scoreText) els.scoreText.className = scoreTone(score);
}

function modelCard(entry, position, ctx, actionsFor) {
  const ref = usableRef(entry, ctx);
  const kind = KIND_LABELS[modelKind(entry)];
  const actionable = actionability(entry, ctx);
  const actions = ref && actionsFor ? actionsFor(entry, ref) : null;
  return h(
    "div",
    { class: "model-card", "data-model-ref": ref || null },
    h("strong", {}, modelTitle(entry) || "modèle"),
    h("span", { class: "model-status" }, `${kind} · ${modelCardStatus(entry, position, ctx)}`),
    h("div", { class: "model-actionability" }, h("b", {}, actionable.label), h("p", {}, actionable.detail)),
    h("p", { class: "model-line" }, modelLine(entry, ctx)),
    actions instanceof Node ? actions : null,
  );
}

export function renderModelLists(els, ctx, actionsFor) {
  const verdict = verdictOf(ctx.compatibility);
  const ordered = orderedCompatible(verdict, ctx);
  setText(els.modelCount, plural(ordered.length, "modèle"));
  setEmpty(els.modelList, !ordered.length);
  if (!ordered.length) fill(els.modelList, ctx.compatibility ? "Aucun modèle renvoyé par l'API pour cette machine." : "Aucun modèle avant l'analyse.");
  else {
    const groups = groupModelCards(ordered.slice(0, 16), ctx);
    const group = (title, items) =>
      items.length ? h("section", { class: "model-group" }, h("h3", {}, title), items.map(({ entry, position }) => modelCard(entry, position, ctx, actionsFor))) : null;
    fill(
      els.modelList,
      group("Installés sur cette machine", groups.installed),
      group("Recommandés à tester", groups.recommended),
      group("Compatibles ensuite", groups.later),
    );
  }
  const { avoid, near } = splitBlocked(verdict, ctx.scan);
  const blockedCount = avoid.length + near.length;
  setText(els.blockedCount, plural(blockedCount, "bloqué"));
  setEmpty(els.blockedList, !blockedCount);
  const blockedCard = (entry, label, reason) =>
    h("div", { class: "model-card blocked-model" }, h("strong", {}, modelTitle(entry) || "modèle"), h("span", {}, label), h("p", {}, reason), h("p", { class: "model-line" }, modelLine(entry, ctx)));
  const blockedSection = (title, items, label, reason) =>
    items.length ? h("section", { class: "model-group" }, h("h3", {}, title), items.slice(0, 6).map((entry) => blockedCard(entry, label, reason))) : null;
  fill(
    els.blockedList,
    blockedCount
      ? [
          blockedSection("À éviter maintenant", avoid, "À éviter", "Trop lourd pour cette machine sans gros upgrade."),
          blockedSection("Limites proches", near, "Palier proche", "Possible après upgrade ou avec fortes concessions."),
        ]
      : ctx.compatibilityError
        ? "Paliers inconnus : le service Kelvanor n'a pas pu être joint."
        : ctx.compatibility
        ? "Aucun palier bloqué renvoyé. La machine est cohérente pour son segment."
        : "Aucun palier avant l'analyse.",
  );
  const fresh = newEntries(verdict);
  setText(els.newModelCount, plural(fresh.length, "nouveau", "x"));
  setEmpty(els.newModelList, !fresh.length);
  fill(
    els.newModelList,
    fresh.length
      ? fresh.slice(0, 8).map((entry) => h("div", { class: "model-card new-model" }, h("strong", {}, modelTitle(entry) || "modèle"), h("span", {}, "Nouveau")))
      : "Aucun nouveau modèle signalé par le catalogue pour cette machine.",
  );
}

// A button, not a link: the page never navigates; the address goes to the
// backend's opener, which checks it against its allow-list.
function linkButton(label, url) {
  return h("button", { type: "button", class: "ghost-btn", "data-open-url": url }, label);
}

export function renderUpgrades(els, ctx, upgrades) {
  const list = els.upgradeList;
  if (!list) return;
  if (!ctx.compatibility) {
    fill(list);
    return;
  }
  if (purchasesSuppressed(ctx)) {
    fill(
      list,
      h(
        "div",
        { class: "upgrade-card hero" },
        h("strong", {}, "N'achetez rien pour ce scénario"),
        h("p", {}, "Le Digital Twin actif ne démontre aucun nouveau palier utile. Modifiez le scénario ou produisez une nouvelle preuve locale avant achat."),
      ),
    );
    return;
  }
  if (!upgrades.length) {
    fill(list, h("div", { class: "upgrade-card" }, h("strong", {}, "Priorité VRAM"), h("p", {}, "VRAM d'abord, RAM ensuite, SSD NVMe si les modèles saturent le disque.")));
    return;
  }
  let heroDone = false;
  fill(
    list,
    upgrades.slice(0, 6).map((upgrade) => {
      if (!isObject(upgrade)) return h("div", { class: "upgrade-card" }, h("p", {}, stringOnly(upgrade)));
      const title = upgradeTitle(upgrade);
      const reason = stringOnly(upgrade.reason) || stringOnly(upgrade.title) || stringOnly(upgrade.name);
      const guide = stringOnly(upgrade.guide_url) ? absolutize(upgrade.guide_url) : "";
      const price = stringOnly(upgrade.price_range_eur);
      if (!heroDone) {
        heroDone = true;
        const effects = isObject(upgrade.effects) ? upgrade.effects : {};
        const pills = [
          finiteNumber(effects.vram_gb) > 0 ? `VRAM ${frenchFigure(effects.vram_gb)} Go` : "",
          finiteNumber(effects.ram_gb) > 0 ? `RAM ${frenchFigure(effects.ram_gb)} Go` : "",
          finiteNumber(effects.storage_free_gb) > 0 ? `Stockage ${frenchFigure(effects.storage_free_gb)} Go libres` : "",
        ].filter(Boolean);
        return h(
          "div",
          { class: "upgrade-card hero" },
          h("span", { class: "label" }, "Upgrade prioritaire"),
          h("strong", {}, title),
          h("p", {}, reason),
          h("div", { class: "pill-row" }, (pills.length ? pills : ["Impact calculé après scan"]).map((pill) => h("span", { class: "pill" }, pill))),
          price ? h("p", {}, `Prix indicatif: ${price}`) : null,
          stringOnly(upgrade.avoid) ? h("p", { class: "warn" }, stringOnly(upgrade.avoid)) : null,
          guide ? linkButton("Guide Kelvanor", guide) : null,
        );
      }
      return h(
        "div",
        { class: "upgrade-card" },
        h("strong", {}, title),
        h("p", {}, reason),
        price ? h("p", {}, `Prix indicatif: ${price}`) : null,
        stringOnly(upgrade.avoid) ? h("p", { class: "warn" }, `À éviter: ${upgrade.avoid}`) : null,
        guide ? linkButton("Guide Kelvanor", guide) : null,
      );
    }),
  );
}

export function renderBuyingGuides(els, ctx, upgrades) {
  if (purchasesSuppressed(ctx)) {
    setText(els.buyingCount, "0 guide");
    setEmpty(els.buyingList, true);
    fill(els.buyingList, "Aucun guide d'achat : le scénario Digital Twin actif conclut de conserver la machine.");
    return;
  }
  const links = ctx.scan || ctx.compatibility ? buildBuyingLinks(ctx, upgrades) : [];
  setText(els.buyingCount, plural(links.length, "guide"));
  setEmpty(els.buyingList, !links.length);
  fill(
    els.buyingList,
    links.length
      ? links.map((link) => h("div", { class: "buying-card" }, h("strong", {}, link.title), h("p", {}, link.text), linkButton("Ouvrir", link.url)))
      : "Les guides utiles apparaîtront après diagnostic.",
  );
}

export function renderCatalog(els, ctx) {
  const snapshot = catalogSnapshot(ctx);
  const moment = modelOfMomentState(ctx);
  setText(els.catalogState, snapshot.has_verdict ? `modèles ${snapshot.catalog_version}` : "manifeste");
  setEmpty(els.catalogBox, false);
  fill(
    els.catalogBox,
    h(
      "dl",
      { class: "catalog-lines" },
      catalogLines(snapshot, moment.ref ? moment.title : "").map(([label, value]) => h("div", {}, h("dt", {}, label), h("dd", {}, value))),
    ),
  );
  setDisabled(els.copyCatalogReportBtn, !snapshot.has_verdict);
  return snapshot;
}

export function renderActionList(els, actions) {
  setText(els.actionCount, plural(actions.length, "action"));
  setEmpty(els.actionList, !actions.length);
  fill(
    els.actionList,
    actions.length
      ? actions.slice(0, 6).map((item) => h("div", { class: "action-card" }, h("strong", {}, item.title), h("p", {}, item.text)))
      : "Aucune action prioritaire calculee.",
  );
}

export function renderDecisionBox(els, ctx, pack) {
  const texts = decisionBoxTexts(pack, ctx);
  setText(els.decisionPackState, texts.state);
  setEmpty(els.decisionPackBox, false);
  fill(els.decisionPackBox, h("strong", {}, texts.verdict), h("p", {}, texts.machine), h("p", {}, texts.command), h("p", {}, texts.upgrade));
  for (const id of ["copyDecisionPackBtn", "copyShoppingListBtn", "saveDecisionPackBtn"]) setDisabled(els[id], false);
}

export function renderHardwareDoctorBox(els, ctx) {
  const box = els.hardwareDoctorBox;
  if (!box) return null;
  if (!isObject(ctx.scan)) {
    box.className = "hardware-doctor-box empty";
    fill(box, "Diagnostic matériel disponible après l'analyse.");
    return null;
  }
  const snapshot = hardwareDoctorDocument(ctx);
  const analysis = hardwareDoctorAnalysis(ctx);
  const intel = analysis.intelligence;
  const warn = analysis.checks.some((item) => item.state === "warn" || item.state === "bad");
  box.className = `hardware-doctor-box${warn ? " warn" : ""}`;
  // The doctor spreads its probe fields in by name, so the checker cannot see them.
  const gpu = /** @type {Record<string, any>} */ (snapshot.gpu);
  const memory = snapshot.ram;
  const proven = intel.actual_execution.is_proven;
  const api = intel.api_signal;
  const apiLine = proven
    ? `${api.label} ${api.value} signalé par le pilote · placement ${intel.actual_execution.processor} mesuré à ${frenchFigure(intel.actual_execution.gpu_offload_percent)} % GPU via Ollama /api/ps`
    : api.status === "reported"
      ? `${api.label} ${api.value} signalé par le pilote · allocation Ollama non mesurée`
      : "API GPU non confirmée";
  const measures = [
    ["Confiance GPU", gpu.confidence],
    ["Confiance RAM", memory.confidence],
    ["Driver", gpu.driver_version],
    ["CUDA driver max", gpu.cuda_version],
    ["ROCm", gpu.rocm_version],
    ["Vulkan", gpu.vulkan_version],
    ["Pilote noyau", gpu.kernel_driver],
    ["Date pilote", gpu.driver_date],
    ["VRAM utilisée au scan", gpu.memory_used_mb ? `${frenchFigure(gpu.memory_used_mb)} Mo` : ""],
    ["État GPU", gpu.performance_state],
    ["Resizable BAR", gpu.rebar_status !== "unknown" ? gpu.rebar_status : ""],
    ["Offload Ollama", proven ? `${frenchFigure(intel.actual_execution.gpu_offload_percent)} %` : ""],
    ["Carte mère", analysis.advice.row],
    ["Température", gpu.temperature_c ? `${frenchFigure(gpu.temperature_c)} °C` : ""],
    ["Charge GPU", gpu.utilization_percent ? `${frenchFigure(gpu.utilization_percent)} %` : ""],
    ["Puissance", gpu.power_draw_w && gpu.power_limit_w ? `${frenchFigure(gpu.power_draw_w)} W / ${frenchFigure(gpu.power_limit_w)} W` : ""],
    ["PCIe", gpu.pcie_link_width_current && gpu.pcie_link_width_max ? `x${gpu.pcie_link_width_current} / x${gpu.pcie_link_width_max}` : ""],
    [
      "Mémoire",
      memory.module_count || memory.memory_type
        ? `${memory.memory_type || "type inconnu"} · ${memory.module_count || "?"} module(s) · ${memoryChannelLabel(ctx.scan)}${memory.configured_clock_mhz || memory.speed_mhz ? ` · ${memory.configured_clock_mhz || memory.speed_mhz} MT/s` : ""}`
        : "",
    ],
  ].filter(([, value]) => value);
  const link = intel.driver_link;
  fill(
    box,
    h(
      "div",
      { class: "doctor-head" },
      h("div", {}, h("span", { class: "label" }, "Hardware Doctor 2.0"), h("strong", {}, snapshot.headline), h("p", {}, snapshot.summary)),
      h("div", { class: "doctor-score" }, h("strong", {}, String(snapshot.score)), h("span", {}, "/100")),
    ),
    h("p", { class: "doctor-status" }, `${probeSourceLabel(snapshot.source)} · confiance ${confidenceLabel(snapshot.confidence)}`, " — ", snapshot.actions[0] || "Aucune action urgente détectée."),
    h(
      "details",
      { class: "doctor-details" },
      h("summary", {}, "Voir les contrôles, le runtime et le pilote", h("span", {}, ` ${analysis.checks.length} contrôles · ${measures.length} mesures`)),
      h(
        "ul",
        { class: "doctor-checks" },
        analysis.checks.slice(0, 8).map((item) => h("li", { class: item.state }, h("b", {}, item.label), ` ${item.detail}`)),
      ),
      h(
        "div",
        { class: "doctor-runtime" },
        h("strong", {}, "Runtime & Driver Intelligence v1"),
        h("p", {}, [intel.vendor_label, intel.family?.label, `${intel.backend.label} (${intel.backend.ollama_support_tier})`].filter(Boolean).join(" · ")),
        h("p", {}, apiLine),
        h("p", {}, intel.memory.note),
        h("p", {}, `Matrice ${intel.matrix_version} · revue ${intel.matrix_updated_at} · installation pilote automatique désactivée`),
        link ? linkButton(link.label, link.url) : null,
      ),
      h("dl", { class: "doctor-measures" }, measures.map(([label, value]) => h("div", {}, h("dt", {}, label), h("dd", {}, String(value))))),
    ),
  );
  return doctorSnapshotComplete(ctx.scan) ? snapshot : null;
}

// A primary button carries the step it runs: the one click handler reads the
// command and its model from the button that was clicked.
function setPrimaryCommand(button, command, model) {
  if (!button) return;
  button.setAttribute("data-primary-command", command || "analyze");
  if (model) button.setAttribute("data-primary-model", model);
  else button.removeAttribute("data-primary-model");
}

// `busy` is the running primary action ({ command, model }), null when none.
export function renderPrimaryActionView(els, action, busy) {
  const texts = busy ? primaryBusyTexts(busy) : action;
  const label = texts.label;
  const detail = texts.detail;
  const button = els.prepareBtn;
  if (button) {
    fill(button, h("span", {}, label), h("small", {}, detail));
    button.title = action.status;
    button.disabled = Boolean(busy);
  }
  for (const target of [button, els.stickyActionBtn, els.quickActionBtn]) setPrimaryCommand(target, action.command, action.model);
  setText(els.stickyActionText, label);
  setText(els.stickyActionDetail, action.status);
  setText(els.quickActionText, label);
  setText(els.quickActionDetail, action.status);
}

const STEP_IDS = {
  scan: ["essentialAnalyzeStep", "essentialAnalyzeState", "essentialAnalyzeDetail", "essentialAnalyzeBtn"],
  test: ["essentialTestStep", "essentialTestState", "essentialTestDetail", "essentialTestBtn"],
  proof: ["essentialProofStep", "essentialProofState", "essentialProofDetail", "essentialProofBtn"],
};

export function renderJourney(els, ctx, action, busy) {
  const journey = essentialJourneyState(action, ctx);
  for (const [key, [stepId, stateId, detailId, buttonId]] of Object.entries(STEP_IDS)) {
    const step = journey[key];
    const mark = step.complete ? "complete" : step.locked && key !== "scan" ? "locked" : "current";
    const node = els[stepId];
    if (node) {
      node.setAttribute("data-step-state", mark);
      node.className = `essential-step is-${mark}`;
    }
    setText(els[stateId], step.state);
    setText(els[detailId], step.detail);
    setText(els[buttonId], step.label);
    const button = els[buttonId];
    if (button) {
      button.disabled = (key !== "proof" && Boolean(busy)) || (key !== "scan" && step.locked);
    }
  }
  setPrimaryCommand(els.essentialTestBtn, journey.test.command, journey.test.model);
  const decision = journey.decision;
  if (els.essentialDecision) els.essentialDecision.hidden = !decision;
  if (decision) {
    setText(els.essentialDecisionHeadline, stringOnly(decision.headline) || "Décision mesurée");
    setText(els.essentialDecisionStatus, decisionStatusLabel(decision.status));
    setText(els.essentialDecisionFact, stringOnly(decision.fact?.statement));
    setText(els.essentialDecisionTrend, decisionTrendText(decision));
    setText(els.essentialDecisionAction, stringOnly(decision.action?.label));
    setText(els.essentialDecisionLimit, decisionLimitText(decision));
  }
  return journey;
}

export function renderMomentCell(els, ctx) {
  const moment = modelOfMomentState(ctx);
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  setText(els.quickModelText, top ? modelTitle(top) || usableRef(top, ctx) : "Après scan");
  setText(els.quickModelDetail, top ? usableRef(top, ctx) : "");
  setText(els.quickMomentText, moment.ref ? moment.title : "Catalogue vivant");
  setText(els.quickMomentDetail, moment.ref ? moment.reason : "");
  return moment;
}

// The card placed in the model views: label, title, reason and state, the
// reference and one action for the model runtime views.
export function modelOfMomentCard(ctx) {
  const moment = modelOfMomentState(ctx);
  if (!moment.ref) {
    return h(
      "div",
      { class: "model-moment-card" },
      h("span", { class: "label" }, "Modèle du moment"),
      h("strong", {}, "Scan requis"),
      h("p", {}, "Kelvanor affichera le modèle à essayer selon le catalogue vivant et la machine."),
    );
  }
  const stateText = moment.installed && moment.benchmarked ? "installé et mesuré" : moment.installed ? "installé" : "à installer";
  const label = momentButtonLabel(moment, ctx);
  const attribute = label === "Dialoguer" ? "data-chat-model" : label === "Installer" ? "data-install-model" : "data-benchmark-model";
  return h(
    "div",
    { class: "model-moment-card" },
    h("span", { class: "label" }, "Modèle du moment"),
    h("strong", {}, moment.title),
    h("p", {}, `${moment.reason} ${moment.profile.label} · ${stateText}`),
    h("code", {}, moment.ref),
    h("button", { type: "button", [attribute]: moment.ref }, label),
  );
}
