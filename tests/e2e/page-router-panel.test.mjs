// The capability router panel and its adapter policy section on the built
// page. In the browser demo both ask for the native application and call
// nothing; with a recording fake of the shell's page API the router sends
// the plan, the scan's models, WSL and a 4 s limit, draws the backend's own
// routing with outside text as text, refuses a reply that claims to have
// used the network, and the policy section loads the backend's catalog once.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { calls, disabled, text, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { touchingTexts } from "./support/page-layout.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const fixture = (name) => JSON.parse(readFileSync(join(root, "desktop/tests/fixtures/agents", name), "utf8"));
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';
const ROUTED = fixture("capability-router-result.json");
ROUTED.candidates[0].label = HOSTILE;
const CATALOG = fixture("agent-adapter-policy-catalog.json");
const SCAN = testScan([{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }]);


async function openPage(answers) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  if (answers) await page.addInitScript(fakeShell, { scan: SCAN, answers });
  await page.goto(server.url, { waitUntil: "load" });
  await page.evaluate(() => {
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".capability-router-panel");
  });
  return { page, errors };
}

describe("browser demo", () => {
  test("the router waits for a plan, then asks for the native application", async () => {
    const { page, errors } = await openPage();
    try {
      assert.equal(await text(page, "capabilityRouterState"), "plan requis");
      assert.equal(await disabled(page, "routeCapabilitiesBtn"), true);
      assert.deepEqual(
        await page.evaluate(() => [...document.getElementById("capabilityRouterObjective").options].map((o) => [o.value, o.textContent, o.selected])),
        [
          ["general", "Générale", true],
          ["code", "Code", false],
          ["audit", "Audit", false],
          ["writing", "Rédaction", false],
          ["research", "Recherche", false],
        ],
      );
      await page.evaluate(() => window.__KELVANOR_TEST__.applyWorkstackComposerState());
      await waitForText(page, "capabilityRouterState", "app native requise");
      assert.equal(await text(page, "capabilityRouterBox"), "La détection des CLI et modèles locaux est disponible uniquement dans l'application Windows/Linux.");
      assert.equal(await disabled(page, "routeCapabilitiesBtn"), true);
      assert.equal(await text(page, "routeCapabilitiesBtn"), "Détecter et proposer");

      // The policy section stays idle outside the application.
      assert.equal(await text(page, "agentAdapterPolicyState"), "app native requise");
      await page.click("#agentAdapterPolicyDetails > summary");
      await page.click("#loadAgentAdapterPolicyBtn");
      assert.equal(await text(page, "agentAdapterPolicySummary"), "règles à lire");
      assert.equal(await text(page, "agentAdapterPolicyBox"), "Le registre signé est disponible dans l'application Windows/Linux.");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("inside the shell", () => {
  const answers = {
    route_workstack_capabilities: `() => {
      if (window.__routeReply) return window.__routeReply;
      return ${JSON.stringify(ROUTED)};
    }`,
    get_agent_adapter_policy_catalog: `() => { if (window.__catalogRefusal) throw window.__catalogRefusal; return ${JSON.stringify(CATALOG)}; }`,
    get_evidence_ledger: `() => { throw "Evidence Ledger absent"; }`,
  };

  test("a routing is asked for with the plan and drawn as text; a reply that used the network is refused", async () => {
    const { page, errors } = await openPage(answers);
    try {
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => !document.getElementById("checkBtn").disabled);
      const composed = await page.evaluate(() => window.__KELVANOR_TEST__.applyWorkstackComposerState());
      await waitForText(page, "capabilityRouterState", "prêt à détecter");
      await page.selectOption("#capabilityRouterObjective", "code");
      await page.click("#routeCapabilitiesBtn");
      await waitForText(page, "capabilityRouterState", "proposition complète");
      // Each stage's role, model and state stay apart on screen.
      assert.deepEqual(await page.evaluate(touchingTexts, "#capabilityRouterBox"), []);
      const [routed] = await calls(page, "route_workstack_capabilities");
      assert.deepEqual(routed.args.request, {
        schema: "kelvanor.capability_router_request.v1",
        workstack: composed.result.plan,
        objective_kind: "code",
        installed_models: [{ model_ref: "qwen3:0.6b", runtime: "ollama", size_gb: 0.5 }],
        include_wsl: true,
        timeout_seconds: 4,
      });
      assert.equal(await text(page, "statusText"), "Capability Router : proposition complète");
      const box = await text(page, "capabilityRouterBox");
      // On Linux the absent rows of WSL's default distribution are not drawn.
      assert.ok(box.startsWith("Code · simulation uniquement5/6 capacité(s) disponible(s)"), box);
      assert.ok(!box.includes("WSL par défaut"), box);
      assert.ok(box.includes("ExécutantCodex CLI · Linuxscore 65 · proposition"), box);
      assert.ok(box.includes("Kimi Code · LinuxLinuxdélai dépassé"), box);
      assert.ok(box.includes(HOSTILE), box);
      assert.equal(await page.evaluate(() => document.querySelectorAll("#capabilityRouterBox img").length), 0);
      for (const id of ["copyCapabilityRouterJsonBtn", "copyCapabilityRouterMarkdownBtn", "clearCapabilityRouterBtn"]) {
        assert.equal(await disabled(page, id), false, id);
      }

      // A new mission type makes the proposal stale; the select keeps it.
      await page.selectOption("#capabilityRouterObjective", "audit");
      await waitForText(page, "capabilityRouterState", "prêt à détecter");
      assert.equal(await page.evaluate(() => document.getElementById("capabilityRouterObjective").value), "audit");

      await page.evaluate((reply) => (window.__routeReply = reply), { ...ROUTED, network_called: true });
      await page.click("#routeCapabilitiesBtn");
      await waitForText(page, "capabilityRouterState", "simulation refusée");
      assert.equal(await text(page, "capabilityRouterBox"), "Capability Router indisponible Error: réponse native non conforme au mode simulation");
      assert.equal(await text(page, "statusText"), "Capability Router : Error: réponse native non conforme au mode simulation");
      assert.equal(await disabled(page, "copyCapabilityRouterJsonBtn"), true);

      await page.click("#clearCapabilityRouterBtn");
      await waitForText(page, "capabilityRouterState", "prêt à détecter");
      assert.equal(await text(page, "statusText"), "Capability Router effacé");
      assert.equal(await page.evaluate(() => document.getElementById("capabilityRouterObjective").value), "general");
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the default stacks tick only what the routing found; a box the user changed stays theirs", async () => {
    const withoutHermes = structuredClone(ROUTED);
    for (const candidate of withoutHermes.candidates) if (candidate.id.startsWith("hermes-agent:")) candidate.available = false;
    const { page, errors } = await openPage(answers);
    const ticked = () => page.evaluate(() => [...document.querySelectorAll('#tolvenarStacks input[name="tolvenarStack"]:checked')].map((box) => box.value));
    const route = async (reply) => {
      await page.evaluate((value) => {
        window.__routeReply = value;
      }, reply);
      await page.click("#routeCapabilitiesBtn");
      await waitForText(page, "capabilityRouterState", "proposition complète");
    };
    try {
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => !document.getElementById("checkBtn").disabled);
      await page.evaluate(() => window.__KELVANOR_TEST__.applyWorkstackComposerState());
      await waitForText(page, "capabilityRouterState", "prêt à détecter");
      await route(withoutHermes);
      assert.deepEqual(await ticked(), ["codex-solo", "claude-solo"]);
      await route(null);
      assert.deepEqual(await ticked(), ["codex-solo", "claude-solo", "hermes-codex-claude"]);
      // Once the user unticks a box, a new routing keeps their choice.
      await page.evaluate(() => document.querySelector('#tolvenarStacks input[value="claude-solo"]').click());
      await route(withoutHermes);
      assert.deepEqual(await ticked(), ["codex-solo", "hermes-codex-claude"]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the policy section loads the catalog once when opened, and a refusal waits for the button", async () => {
    const { page, errors } = await openPage(answers);
    try {
      assert.equal(await text(page, "agentAdapterPolicyState"), "prêt à vérifier");
      await page.click("#agentAdapterPolicyDetails > summary");
      await waitForText(page, "agentAdapterPolicySummary", "1 pilote · 3 détections");
      assert.equal(await text(page, "agentAdapterPolicyState"), "registre vérifié");
      assert.equal(await page.evaluate(() => document.getElementById("agentAdapterPolicySummary").dataset.statusTone), "ready");
      assert.equal(await page.evaluate(() => document.querySelectorAll("#agentAdapterPolicyBox .agent-adapter-policy-row.detect-only").length), 3);
      // "Codex CLI" and its provider line, the state and its detail, apart.
      assert.deepEqual(await page.evaluate(touchingTexts, "#agentAdapterPolicyBox"), []);
      assert.equal(await disabled(page, "copyAgentAdapterPolicyJsonBtn"), false);
      await page.click("#loadAgentAdapterPolicyBtn");
      assert.equal((await calls(page, "get_agent_adapter_policy_catalog")).length, 1);

      const refused = await browser.newPage();
      await refused.addInitScript(() => (window.__catalogRefusal = "Empreinte du catalogue agents incohérente."));
      await refused.addInitScript(fakeShell, { scan: SCAN, answers });
      await refused.goto(server.url, { waitUntil: "load" });
      await refused.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("workflows"));
      await refused.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".capability-router-panel"));
      await refused.click("#agentAdapterPolicyDetails > summary");
      await waitForText(refused, "agentAdapterPolicyState", "registre refusé");
      assert.equal(await text(refused, "agentAdapterPolicySummary"), "à corriger");
      assert.equal(await text(refused, "agentAdapterPolicyBox"), "Règles non vérifiées Empreinte du catalogue agents incohérente.");
      await refused.click("#agentAdapterPolicyDetails > summary");
      await refused.click("#agentAdapterPolicyDetails > summary");
      assert.equal((await calls(refused, "get_agent_adapter_policy_catalog")).length, 1);
      await refused.evaluate(() => (window.__catalogRefusal = null));
      await refused.click("#loadAgentAdapterPolicyBtn");
      await waitForText(refused, "agentAdapterPolicySummary", "1 pilote · 3 détections");
      assert.equal((await calls(refused, "get_agent_adapter_policy_catalog")).length, 2);
      await refused.close();
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
