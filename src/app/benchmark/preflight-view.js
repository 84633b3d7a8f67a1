// @ts-check
// Drawing of the benchmark preflight card, the model suggestions and the
// "Commandes Ollama" list. Outside text goes in as text only.

import { modelFacts } from "../page-facts.js";
import { els } from "../shell/elements.js";
import { benchmarkFieldDefault, benchmarkModelOptions, benchmarkPreflightSnapshot, commandListItems } from "./preflight-card.js";
import { currentMachineContext } from "../machine/current-context.js";
import { modelLine } from "../verdict/verdict.js";
import { pageStore } from "../page-store.js";
import { chooseBenchmarkModel, readBenchmarkModel, watchBenchmarkModel } from "./benchmark-model.js";
import { watchCurrentBenchmark } from "./current-benchmark.js";

function element(tag, className = "", text = "") {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text) node.textContent = text;
  return node;
}

export function renderBenchmarkPreflight() {
  const box = els.benchmarkPreflight;
  const snapshot = benchmarkPreflightSnapshot(modelFacts(), readBenchmarkModel());
  if (els.benchmarkBtn) els.benchmarkBtn.textContent = snapshot ? snapshot.test_label : "Tester";
  if (!box) return snapshot;
  box.replaceChildren();
  if (!snapshot) {
    box.className = "benchmark-preflight empty";
    box.textContent = "Choisis un modèle pour voir le runtime, la taille et la durée du test avant de le lancer.";
    return null;
  }
  box.className = `benchmark-preflight is-${snapshot.tone}`;
  const head = element("div", "benchmark-preflight-head");
  head.append(element("strong", "", snapshot.label), element("span", "", snapshot.status_label));
  const cells = element("div", "benchmark-preflight-cells");
  for (const [name, value] of [
    ["Runtime", snapshot.runtime_label],
    ["Taille", snapshot.size_label],
    ["Mémoire", snapshot.memory_label],
    ["Fenêtre", `${snapshot.timeout_seconds} s`],
  ]) {
    const cell = element("div", "benchmark-preflight-cell");
    cell.append(element("span", "", name), element("strong", "", value));
    cells.append(cell);
  }
  box.append(head, cells, element("p", "benchmark-preflight-detail", snapshot.detail));
  return snapshot;
}

export function renderBenchmarkModelOptions() {
  const list = els.benchmarkModelOptions;
  if (!list) return;
  list.replaceChildren(
    ...benchmarkModelOptions(modelFacts()).map(({ value, label }) => {
      const option = document.createElement("option");
      option.value = value;
      option.label = label;
      option.textContent = label;
      return option;
    }),
  );
  // An empty field would show its placeholder, a model that may not be
  // installed; a model the user typed is never replaced.
  if (!els.benchmarkModelInput || readBenchmarkModel().trim()) return;
  const model = benchmarkFieldDefault(modelFacts());
  if (model) chooseBenchmarkModel(model);
}

function button(text, attribute, value, disabled = false) {
  const node = element("button", "", text);
  node.type = "button";
  node.setAttribute(attribute, value);
  node.disabled = disabled;
  return node;
}

export function renderCommands() {
  const list = els.commandList;
  const ctx = currentMachineContext();
  const items = commandListItems(modelFacts(), (model) => modelLine(model, ctx));
  if (els.commandCount) els.commandCount.textContent = `${items.length} ${items.length > 1 ? "commandes" : "commande"}`;
  if (!list) return;
  list.className = "list command-list";
  list.replaceChildren(
    ...items.map((item) => {
      const row = element("div", "command-item");
      row.classList.toggle("is-starter", item.starter);
      row.classList.toggle("is-installed", item.installed);
      row.classList.toggle("is-installing", item.installing);
      const head = element("div", "command-item-head");
      head.append(element("strong", "", item.label), element("span", "command-item-status", item.status));
      const actions = element("div", "row-actions");
      const mainAttribute = { "install-ollama": "data-install-ollama", "run-model": "data-run-model" }[item.main.action] || "data-install-model";
      actions.append(
        button(item.main.label, mainAttribute, item.main.action === "install-ollama" ? "" : item.ref, item.main.disabled),
        button("Copier", "data-copy-command", item.command),
        button(item.benchmark.label, "data-benchmark-model", item.ref, item.benchmark.disabled),
      );
      row.append(head, element("p", "command-item-reason", item.reason), element("code", "", item.command), actions);
      return row;
    }),
  );
}

// Redrawn whenever a model is being pulled, installed or removed, and after
// a new scan or compatibility verdict, whose models and runtimes they list.
for (const name of ["modelInstalls", "scan", "compatibility"]) {
  const slice = pageStore.slice(name);
  slice.subscribe(renderCommands);
  slice.subscribe(renderBenchmarkPreflight);
  slice.subscribe(renderBenchmarkModelOptions);
}
// The card is for the model in the field, judged with the current benchmark.
watchBenchmarkModel(renderBenchmarkPreflight);
watchCurrentBenchmark(renderBenchmarkPreflight);
