// The capability router panel's page rules, read on a routing the backend
// built (desktop/tests/fixtures/agents): the request, the reply check, the
// panel's cases, the proposal box and the Markdown summary.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  acceptCapabilityRouterResult,
  capabilityRouterCase,
  capabilityRouterInstalledModels,
  capabilityRouterScanChanged,
  capabilityRouterMarkdown,
  capabilityRouterProposal,
  capabilityRouterRequest,
  environmentLabel,
} from "../../src/app/router/router-text.js";

const ROUTED = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/agents/capability-router-result.json", import.meta.url), "utf8"));
const routed = () => structuredClone(ROUTED);

describe("request", () => {
  test("the scan's models become references, runtimes and sizes, in order", () => {
    const scan = {
      installed_models: [
        { name: "qwen3", tag: "8b", source: "ollama_wsl", size_gb: 5.2 },
        { model_name: "llama3.1", model_tag: "8b", runtime: "wsl", size_gb: "4.9" },
        { model: "mistral", size_gb: "beaucoup" },
        { size_gb: Infinity },
        null,
      ],
    };
    assert.deepEqual(capabilityRouterInstalledModels(scan), [
      { model_ref: "qwen3:8b", runtime: "ollama_wsl", size_gb: 5.2 },
      { model_ref: "llama3.1:8b", runtime: "wsl", size_gb: 4.9 },
      { model_ref: "mistral", runtime: "ollama", size_gb: null },
      { model_ref: "modèle", runtime: "ollama", size_gb: null },
    ]);
    assert.deepEqual(capabilityRouterInstalledModels(null), []);
  });

  test("a rescan changes the routing's input only when the model list it reads changes", () => {
    const scan = (models, extra = {}) => ({ machine_key: "m1", installed_models: models, ...extra });
    const qwen = { model_name: "qwen3", model_tag: "8b", runtime: "ollama", size_gb: 5.2 };
    const cases = [
      ["the same models, a new scan time", scan([qwen]), scan([{ ...qwen }], { observed_at_ms: 2 }), false],
      ["a model installed since", scan([qwen]), scan([qwen, { model_name: "mistral", runtime: "ollama" }]), true],
      ["another size", scan([qwen]), scan([{ ...qwen, size_gb: 5.3 }]), true],
      ["another runtime", scan([qwen]), scan([{ ...qwen, runtime: "wsl" }]), true],
      ["the first scan without a model", null, scan([]), false],
      ["the first scan with a model", null, scan([qwen]), true],
    ];
    for (const [name, before, after, changed] of cases) assert.equal(capabilityRouterScanChanged(before, after), changed, name);
  });

  test("the plan goes unchanged, WSL included, four seconds", () => {
    const plan = { schema: "kelvanor.workstack.v1" };
    const request = capabilityRouterRequest(plan, "", { installed_models: [] });
    assert.equal(request.workstack, plan);
    assert.deepEqual(
      { ...request, workstack: null },
      {
        schema: "kelvanor.capability_router_request.v1",
        workstack: null,
        objective_kind: "general",
        installed_models: [],
        include_wsl: true,
        timeout_seconds: 4,
      },
    );
    assert.equal(capabilityRouterRequest(plan, "audit", null).objective_kind, "audit");
  });
});

describe("reply check", () => {
  test("the backend's routing is kept as it came", () => {
    const result = routed();
    assert.equal(acceptCapabilityRouterResult(result), result);
  });

  test("a reply that claims to have acted, or lacks the routing, is refused", () => {
    const cases = [
      (r) => (r.network_called = true),
      (r) => (r.execution_started = 1),
      (r) => (r.credentials_read = "oui"),
      (r) => (r.dry_run = false),
      (r) => delete r.routing,
      (r) => (r.schema = "kelvanor.capability_router_result.v2"),
    ];
    for (const change of cases) {
      const result = routed();
      change(result);
      assert.throws(() => acceptCapabilityRouterResult(result), (error) => String(error) === "Error: réponse native non conforme au mode simulation");
    }
    // Falsy or absent flags pass.
    const loose = routed();
    delete loose.credentials_read;
    loose.network_called = 0;
    assert.equal(acceptCapabilityRouterResult(loose), loose);
  });
});

describe("panel", () => {
  const plan = { schema: "kelvanor.workstack.v1" };
  test("the first case that applies decides the state line", () => {
    const cases = [
      [{ plan: null, native: true }, "plan requis"],
      [{ plan, native: false }, "app native requise"],
      [{ plan, native: false, result: { ...routed(), test_mode: true } }, "proposition complète"],
      [{ plan, native: true, busy: true, error: "x" }, "détection locale"],
      [{ plan, native: true, error: "Contrat Capability Router invalide." }, "simulation refusée"],
      [{ plan, native: true }, "prêt à détecter"],
      [{ plan, native: true, result: routed() }, "proposition complète"],
      [{ plan, native: true, result: { routing: {} } }, "inconnu"],
    ];
    for (const [panel, word] of cases) assert.equal(capabilityRouterCase(panel).word, word, JSON.stringify(panel).slice(0, 80));
    assert.equal(capabilityRouterCase({ plan, native: false }).text, "La détection des CLI et modèles locaux est disponible uniquement dans l'application Windows/Linux.");
  });

  test("the proposal box reads the routing and every candidate", () => {
    const proposal = capabilityRouterProposal(routed());
    assert.equal(proposal.summary[0], "Code · simulation uniquement");
    // On Linux the four absent rows of WSL's default distribution are not shown.
    assert.equal(proposal.summary[1], "5/6 capacité(s) disponible(s) · compte et quota non vérifiés");
    const digest = ROUTED.integrity.digest;
    assert.equal(proposal.summary[2], `Aucun agent lancé · aucun projet lu · SHA-256 ${digest.slice(0, 14)}…${digest.slice(-8)}`);
    assert.equal(proposal.unresolved, "");
    assert.deepEqual(proposal.assignments[1], { role: "Exécutant", candidate: "Codex CLI · Linux", score: "score 65 · proposition" });
    const byLabel = Object.fromEntries(proposal.candidates.map((c) => [c.label, c]));
    assert.deepEqual(byLabel["Codex CLI · Linux"], { available: true, label: "Codex CLI · Linux", where: "Linux · 1.2.3", state: "détecté" });
    assert.equal(byLabel["Kimi Code · Linux"].state, "délai dépassé");
    assert.equal(proposal.candidates.some((c) => c.where.startsWith("WSL par défaut")), false);
    assert.equal(byLabel["hermes3:8b · Ollama WSL"].where, "Ollama WSL");

    const partial = routed();
    partial.routing.unresolved_roles = ["planner", "independent_verifier", "auditeur"];
    partial.routing.assignments = [{ candidate_id: "x" }];
    partial.candidates = [];
    const drawn = capabilityRouterProposal(partial);
    assert.equal(drawn.unresolved, "Non résolu : Planificateur · Vérificateur indépendant · auditeur");
    assert.deepEqual(drawn.assignments, [{ role: "rôle", candidate: "x", score: "score - · proposition" }]);
    assert.equal(environmentLabel("other"), "other");

    // Where the probes name no Linux capability, WSL's rows stay, absent ones included.
    const windows = routed();
    windows.candidates = windows.candidates.map((c) => ({ ...c, environment: c.environment === "linux_native" ? "windows_native" : c.environment }));
    const onWindows = capabilityRouterProposal(windows);
    assert.equal(onWindows.summary[1], "5/10 capacité(s) disponible(s) · compte et quota non vérifiés");
    const wsl = onWindows.candidates.find((c) => c.label === "Kimi Code · WSL");
    assert.deepEqual([wsl.where, wsl.state], ["WSL par défaut", "absent"]);
  });
});

describe("summary", () => {
  test("the Markdown lists the plan, the roles, the candidates and the digest", () => {
    const lines = capabilityRouterMarkdown(routed()).split("\n");
    assert.equal(lines[0], `# Capability Router · ${ROUTED.workstack_ref.workstack_id}`);
    assert.deepEqual(lines.slice(1, 13), [
      "",
      "- Mission : Code",
      "- Statut : proposition complète",
      "- Exécutants disponibles : 5/10",
      "- Exécution lancée : non",
      "- Jetons ou quotas inspectés : non",
      "- Projet lu ou modifié : non",
      "- Rôles non résolus : aucun",
      "",
      "## Affectations proposées",
      "- Planificateur : Hermes Agent · Linux · score 57",
      "- Exécutant : Codex CLI · Linux · score 65",
    ]);
    assert.ok(lines.includes("- Codex CLI · Linux : disponible · 1.2.3"));
    assert.ok(lines.includes("- Kimi Code · Linux : absent"));
    assert.ok(lines.includes("- qwen2.5-coder:7b · Ollama natif : disponible"));
    assert.equal(lines.at(-1), `SHA-256 : ${ROUTED.integrity.digest}`);

    const bare = capabilityRouterMarkdown({ routing: { unresolved_roles: ["worker"] } }).split("\n");
    assert.equal(bare[0], "# Capability Router · Workstack");
    assert.ok(bare.includes("- Rôles non résolus : Exécutant"));
    assert.ok(bare.includes("- Aucune affectation"));
    assert.equal(bare.at(-1), "SHA-256 : non disponible");
  });

  test("whole sizes stay integers through the page's round trip", () => {
    const text = JSON.stringify(JSON.parse(JSON.stringify(ROUTED)));
    assert.match(text, /"size_gb":12[,}]/);
    assert.match(text, /"size_gb":4\.7[,}]/);
  });
});
