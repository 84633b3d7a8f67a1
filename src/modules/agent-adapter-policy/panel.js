// The collapsible "Ce qui peut réellement s'exécuter" panel inside the
// capability router panel: it asks the backend for the policy catalog once,
// checks the reply itself and shows one row per adapter. It shares no state
// with the main script. Every text from the catalog or an error goes in as
// text, never as markup.
import { shellHandles } from "../../app/bootstrap-core.js";
import { fill, h } from "../../app/shell/dom.js";
import { catalogSummary, panelState, sampleCatalog, validateCatalog } from "./core.js";

export function startAgentAdapterPolicyPanel(scope) {
  const doc = scope.document;
  const el = (id) => doc.getElementById(id);
  const details = el("agentAdapterPolicyDetails");
  const badge = el("agentAdapterPolicySummary");
  const stateLine = el("agentAdapterPolicyState");
  const box = el("agentAdapterPolicyBox");
  const loadBtn = el("loadAgentAdapterPolicyBtn");
  if (!details || !badge || !stateLine || !box || !loadBtn) return null;
  const copyJsonBtn = el("copyAgentAdapterPolicyJsonBtn");
  const copySummaryBtn = el("copyAgentAdapterPolicySummaryBtn");
  const { invoke } = shellHandles(scope);

  const module = { catalog: null, busy: false, errorMessage: "" };

  function view() {
    return panelState({ ...module, native: typeof invoke === "function" });
  }

  function render() {
    loadBtn.disabled = module.busy;
    if (copyJsonBtn) copyJsonBtn.disabled = !module.catalog;
    if (copySummaryBtn) copySummaryBtn.disabled = !module.catalog;
    const shown = view();
    stateLine.textContent = shown.state;
    badge.textContent = shown.badge;
    badge.setAttribute("data-status-tone", shown.tone);
    if (shown.name !== "shown") {
      box.className = "agent-adapter-policy-box empty";
      if (shown.error !== undefined) fill(box, h("strong", {}, "Règles non vérifiées"), " ", shown.error);
      else fill(box, shown.text);
      return;
    }
    box.className = "agent-adapter-policy-box";
    fill(
      box,
      h(
        "div",
        { class: "agent-adapter-policy-head" },
        h("strong", {}, "Détecté ne veut pas dire autorisé"),
        " Le registre n'exécute rien. Il borne séparément chaque adaptateur avant tout futur run.",
      ),
      h(
        "div",
        { class: "agent-adapter-policy-list" },
        shown.rows.map((row) =>
          h(
            "div",
            { class: `agent-adapter-policy-row ${row.bounded ? "bounded" : "detect-only"}` },
            h("div", {}, h("strong", {}, row.label), h("span", {}, row.provider)),
            h("div", {}, h("strong", {}, row.stateLabel), h("span", {}, row.detail)),
            h("small", {}, row.note),
          ),
        ),
      ),
      h("small", { class: "agent-adapter-policy-proof" }, shown.proof),
    );
  }

  async function loadCatalog() {
    if (typeof invoke !== "function" || module.busy || module.catalog) {
      render();
      return module.catalog;
    }
    module.busy = true;
    module.errorMessage = "";
    render();
    try {
      const accepted = validateCatalog(await invoke("get_agent_adapter_policy_catalog", {}));
      if (!accepted) throw new Error("réponse native non conforme");
      module.catalog = accepted;
    } catch (error) {
      module.catalog = null;
      const text = typeof error === "string" ? error : error instanceof Error ? String(error) : "";
      module.errorMessage = text || "registre indisponible";
    } finally {
      module.busy = false;
      render();
    }
    return module.catalog;
  }

  async function copyText(text, word) {
    if (!text) return;
    try {
      await scope.navigator.clipboard.writeText(text);
      stateLine.textContent = word;
    } catch {
      stateLine.textContent = "copie impossible";
    }
  }

  details.addEventListener("toggle", () => {
    if (details.open && !module.catalog && !module.errorMessage) loadCatalog();
  });
  loadBtn.addEventListener("click", () => loadCatalog());
  copyJsonBtn?.addEventListener("click", () => {
    if (module.catalog) copyText(`${JSON.stringify(module.catalog, null, 2)}\n`, "JSON copié");
  });
  copySummaryBtn?.addEventListener("click", () => {
    const summary = catalogSummary(module.catalog);
    if (summary) copyText(`${summary}\n`, "résumé copié");
  });

  function snapshot() {
    return {
      valid: Boolean(module.catalog),
      summary: badge.textContent,
      state: stateLine.textContent,
      panel: box.textContent,
      policies: module.catalog ? module.catalog.policies : [],
      markdown: catalogSummary(module.catalog),
    };
  }
  scope.__KELVANOR_AGENT_ADAPTER_POLICY_TEST__ = Object.freeze({
    applyFixture() {
      module.catalog = validateCatalog(sampleCatalog(Date.now()));
      module.errorMessage = "";
      details.open = true;
      render();
      return snapshot();
    },
    snapshot,
  });

  render();
  return { loadCatalog, render };
}
