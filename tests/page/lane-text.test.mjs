// The action lane panel's pure rules: what the start request freezes, the
// configurations the user copies, the lines of a request card and the
// panel's states, as tables over small page states.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { readMeasure } from "../../src/app/benchmark/benchmark-text.js";
import { benchmarkHistoryEntry, historyItemOutcome } from "../../src/app/benchmark/benchmark-history-text.js";
import {
  IDLE_QUEUE,
  START_FIRST,
  WAITING_QUEUE,
  acceptLaneStartReply,
  executionStatus,
  laneBenchmarkRecord,
  laneStartFailureStatus,
  localActionAllowedModels,
  localActionClient,
  localActionClientOptionTexts,
  localActionExecutionProgress,
  localActionExportSnapshot,
  localActionLaneClientConfig,
  localActionLanePanelView,
  localActionLaneStartPayload,
  localActionLaneToken,
  localActionMachineSlug,
  localActionRequestCard,
  localActionTargetLines,
  mergeLaneStatus,
} from "../../src/app/lane/lane-text.js";

const NOW = Date.UTC(2026, 11, 17, 9, 5, 7, 250);
const TOKEN = "cd".repeat(32);
const DIGEST = "0123456789abcdef".repeat(4);

function scanWith(models, extra = {}) {
  return {
    machine_key: "m1",
    runtimes: { ollama: { installed: true }, ollama_wsl: { installed: false } },
    installed_models: models,
    ...extra,
  };
}

// Chat models a compatibility answer offers, beside an image model and an
// entry without a reference, which the lane never freezes.
function demoCompatibility() {
  const offer = (ollama, kind = "text") => ({ name: ollama || "Flux", kind, ollama });
  return {
    compatibility: {
      model_recommendations: [offer("qwen3:0.6b"), offer("hermes3:8b"), offer("qwen3:14b"), offer("qwen3:32b"), offer("flux-schnell", "image"), offer("")],
    },
  };
}

function runningLane(fields = {}) {
  return {
    schema: "kelvanor.local_action_lane.v0",
    running: true,
    token: TOKEN,
    base_url: "http://127.0.0.1:40555",
    mcp_url: "http://127.0.0.1:40555/mcp",
    mcp_tools: ["a", "b", "c", "d", "e"],
    client_id: "codex-windows",
    client_label: "Codex Windows",
    expires_at_ms: NOW + 900_000,
    executing_request_id: null,
    ...fields,
  };
}

describe("allowed models", () => {
  test("installed models come first in scan order, then compatibility's chat models; at most 96", () => {
    const installed = Array.from({ length: 100 }, (_, index) => ({ model_name: `m${index}`, model_tag: "7b", size_gb: 4, source: "ollama" }));
    const list = localActionAllowedModels({ scan: scanWith(installed), compatibility: demoCompatibility() });
    assert.equal(list.length, 96);
    assert.deepEqual(list.slice(0, 3).map((entry) => entry.model), ["m0:7b", "m1:7b", "m2:7b"]);
    assert.equal(list[95].model, "m95:7b");
    assert.ok(list.every((entry) => entry.installed && entry.runtime === "native"));
  });

  test("a model both installed and offered by compatibility is one installed entry in its first place", () => {
    const scan = scanWith([
      { name: "hermes3", tag: "8b", size_gb: 4.7, source: "ollama" },
      { name: "gemma3", tag: "4b", size_gb: 3.3, source: "custom-folder" },
      { name: "phi4", tag: "14b", size_gb: 9.1, runtime: "ollama-wsl" },
    ]);
    const list = localActionAllowedModels({ scan, compatibility: demoCompatibility() });
    assert.deepEqual(
      list.map(({ model, runtime, installed }) => [model, runtime, installed]),
      [
        ["hermes3:8b", "native", true],
        // A source that names neither runtime is the native one.
        ["gemma3:4b", "native", true],
        ["phi4:14b", "wsl", true],
        ["qwen3:0.6b", "native", false],
        ["qwen3:14b", "native", false],
        ["qwen3:32b", "native", false],
      ],
    );
    const hermes = list[0];
    assert.deepEqual(
      [hermes.estimated_download_gb, hermes.estimated_upper_gb, hermes.required_free_gb, hermes.benchmark_timeout_seconds],
      [4.7, 5.5, 11.5, 45],
    );
  });

  test("no scan and no compatibility freeze nothing", () => {
    assert.deepEqual(localActionAllowedModels({ scan: null, compatibility: null }), []);
  });
});

describe("frozen report", () => {
  const slugs = [
    ["Poste Atelier/Bureau Principal", "poste-atelier-bureau-principal"],
    ["--RTX 4090 :: main--", "rtx-4090-main"],
    ["kelvanor_PC-01", "kelvanor_pc-01"],
    ["x".repeat(50), "x".repeat(40)],
    ["///", "machine"],
    ["", "machine"],
    [undefined, "machine"],
  ];
  for (const [key, slug] of slugs) {
    test(`machine key ${JSON.stringify(key)} gives ${slug}`, () => assert.equal(localActionMachineSlug(key), slug));
  }

  test("the snapshot needs a generated, non-empty report; the name carries the machine and the UTC second", () => {
    const scan = scanWith([], { machine_key: "Poste Atelier/Bureau" });
    assert.equal(localActionExportSnapshot({ markdown: "# Rapport", generatedAt: 0 }, scan.machine_key, "downloads", NOW), null);
    assert.equal(localActionExportSnapshot({ markdown: "  \n ", generatedAt: NOW }, scan.machine_key, "downloads", NOW), null);
    assert.deepEqual(localActionExportSnapshot({ markdown: "\n# Rapport\n", generatedAt: NOW }, scan.machine_key, "downloads", NOW), {
      format: "markdown",
      filename: "kelvanor-poste-atelier-bureau-20261217090507.md",
      destination: "downloads",
      content: "# Rapport",
    });
    const anywhere = localActionExportSnapshot({ markdown: "x", generatedAt: NOW }, "", "elsewhere", NOW);
    assert.equal(anywhere.destination, "app_data");
    assert.match(anywhere.filename, /^kelvanor-machine-\d{14}\.md$/);
  });

  test("the start request: schema, client, models, report and the 15-minute lifetime", () => {
    const payload = localActionLaneStartPayload(
      {
        scan: scanWith([
          { model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" },
          { model_name: "qwen3", model_tag: "latest", size_gb: 5.2, runtime: "ollama" },
          { model_name: "hermes3", model_tag: "8b", size_gb: 4.7, runtime: "ollama" },
        ]),
        compatibility: null,
      },
      { markdown: "", generatedAt: 0 },
      { client: "claude", destination: "downloads", nowMs: NOW },
    );
    assert.deepEqual(Object.keys(payload), ["schema", "client", "allowed_models", "export_snapshot", "ttl_seconds"]);
    assert.equal(payload.schema, "kelvanor.local_action_lane_start.v0");
    assert.deepEqual(payload.client, { id: "claude-code-windows", label: "Claude Code Windows" });
    assert.equal(payload.export_snapshot, null);
    assert.equal(payload.ttl_seconds, 900);
    assert.deepEqual(
      payload.allowed_models.map((entry) => entry.model),
      ["qwen3:0.6b", "qwen3:latest", "hermes3:8b"],
    );
  });

  test("clients: the three choices, anything else is Codex, named for Linux before a scan", () => {
    assert.deepEqual(localActionClient("other"), { id: "local-mcp-client", label: "Client MCP local" });
    for (const value of ["codex", "", undefined, "toString", "__proto__"]) {
      assert.deepEqual(localActionClient(value), { id: "codex-linux", label: "Codex Linux" });
    }
  });

  // The id and the words both follow the scanned system.
  test("client ids, labels and choices name the scanned system, never Windows on Linux", () => {
    const linux = { os_name: "Debian GNU/Linux 12" };
    const cases = [
      [linux, "codex", "Codex Linux", "codex-linux"],
      [linux, "claude", "Claude Code Linux", "claude-code-linux"],
      [linux, "other", "Client MCP local", "local-mcp-client"],
      [{ os_name: "Windows 11 Pro" }, "claude", "Claude Code Windows", "claude-code-windows"],
      [{ os_name: "Windows 11 Pro" }, "codex", "Codex Windows", "codex-windows"],
    ];
    for (const [scan, value, label, id] of cases) assert.deepEqual(localActionClient(value, scan), { id, label }, `${scan.os_name} ${value}`);
    assert.deepEqual(localActionClientOptionTexts(linux), { codex: "Codex Linux", claude: "Claude Code Linux", other: "Autre client MCP local" });
    const payload = localActionLaneStartPayload(
      { scan: { ...scanWith([]), os_name: "Ubuntu Linux" }, compatibility: null },
      { markdown: "", generatedAt: 0 },
      { client: "codex", nowMs: NOW },
    );
    assert.deepEqual(payload.client, { id: "codex-linux", label: "Codex Linux" });
  });
});

describe("copied configurations", () => {
  test("both forms name the environment variable, never the token", () => {
    const claude = localActionLaneClientConfig(runningLane(), "claude", NOW);
    assert.equal(
      claude,
      `${JSON.stringify(
        {
          mcpServers: {
            kelvanor_actions: {
              type: "http",
              url: "http://127.0.0.1:40555/mcp",
              headers: { Authorization: "Bearer ${KELVANOR_LOCAL_ACTION_TOKEN}" },
            },
          },
        },
        null,
        2,
      )}\n`,
    );
    const codex = localActionLaneClientConfig(runningLane(), "other", NOW);
    assert.equal(
      codex,
      '[mcp_servers.kelvanor_actions]\nurl = "http://127.0.0.1:40555/mcp"\nbearer_token_env_var = "KELVANOR_LOCAL_ACTION_TOKEN"\nenabled = true\nrequired = false\ndefault_tools_approval_mode = "writes"\n',
    );
    for (const config of [claude, codex]) assert.ok(!config.includes(TOKEN));
  });

  test("copies need a running lane; the token copy also needs the token", () => {
    const refused = [
      () => localActionLaneClientConfig(null, "codex", NOW),
      () => localActionLaneClientConfig(runningLane({ mcp_url: "" }), "codex", NOW),
      () => localActionLaneClientConfig(runningLane({ expires_at_ms: NOW }), "codex", NOW),
      () => localActionLaneToken(runningLane({ token: "" }), NOW),
      () => localActionLaneToken(runningLane({ running: false }), NOW),
    ];
    for (const copy of refused) assert.throws(copy, { message: START_FIRST });
    assert.equal(localActionLaneToken(runningLane(), NOW), TOKEN);
  });
});

describe("request cards", () => {
  const install = {
    request_id: "alr-1",
    client_id: "codex-windows",
    client_label: "",
    action: "install_model",
    state: "awaiting_human",
    plan_sha256: DIGEST,
    plan: {
      target: { model: "qwen3:14b", runtime: "native" },
      preflight: { estimated_upper_gb: 10.7, native_preflight_required_before_execution: true, storage_free_gb: null },
      limits: { timeout_seconds: 1800 },
    },
  };
  const lines = [
    ["install, checked natively", install, [
      "Modèle : qwen3:14b",
      "Runtime : Ollama natif",
      "Téléchargement haut : 10,7 Go",
      "Runtime et espace disque : contrôlés après la confirmation système, avant tout téléchargement",
    ]],
    ["install measured at prepare, sizes unknown", {
      action: "install_model",
      plan: { target: { runtime: "wsl" }, preflight: { estimated_upper_gb: null, storage_free_gb: 120 } },
    }, ["Modèle : inconnu", "Runtime : Ollama WSL", "Téléchargement haut : inconnu", "Espace libre : 120 Go"]],
    ["install without free space", { action: "install_model", plan: { target: { model: "x" }, preflight: {} } }, [
      "Modèle : x",
      "Runtime : Ollama natif",
      "Téléchargement haut : inconnu",
      "Espace libre : non mesuré",
    ]],
    ["benchmark", { action: "benchmark_model", plan: { target: { model: "hermes3:8b", runtime: "native" }, limits: { timeout_seconds: 90 } } }, [
      "Modèle : hermes3:8b",
      "Runtime : Ollama natif",
      "Délai maximal : 90 s",
      "Téléchargement : aucun",
    ]],
    ["benchmark without limits", { action: "benchmark_model", plan: {} }, [
      "Modèle : inconnu",
      "Runtime : Ollama natif",
      "Délai maximal : 45 s",
      "Téléchargement : aucun",
    ]],
    ["export to downloads", {
      action: "export_report",
      plan: { target: { filename: "kelvanor-m1-20261217090507.md", destination: "downloads", content_sha256: DIGEST } },
    }, ["Fichier : kelvanor-m1-20261217090507.md", "Destination : Téléchargements / Kelvanor", "Contenu figé : SHA-256 0123456789abcdef…"]],
    ["export without target", { action: "export_report" }, ["Fichier : rapport.md", "Destination : Dossier sécurisé Kelvanor", "Contenu figé : SHA-256 …"]],
  ];
  for (const [name, request, expected] of lines) {
    test(`target lines: ${name}`, () => assert.deepEqual(localActionTargetLines(request), expected));
  }

  test("a waiting card: labels, plan digest, decision buttons carrying the request id", () => {
    const card = localActionRequestCard(install);
    assert.equal(card.className, "local-action-request awaiting_human");
    assert.equal(card.title, "Installer un modèle Ollama");
    assert.equal(card.client, "alr-1", "the page's own client choice never stands for who asked");
    const cases = [
      [{ mcp_client_name: "ux3b-client", client_label: "Codex Windows" }, "ux3b-client · alr-1"],
      [{ mcp_client_name: "", client_label: "Codex Windows", client_id: "codex-windows" }, "alr-1"],
      [{ mcp_client_name: 42 }, "alr-1"],
    ];
    for (const [extra, line] of cases) assert.equal(localActionRequestCard({ ...install, ...extra }).client, line, JSON.stringify(extra));
    assert.equal(card.state, "En attente de votre décision");
    assert.equal(card.plan, "Plan SHA-256 0123456789ab…89abcdef · aucune approbation ni exécution disponible par MCP");
    assert.equal(card.result, "");
    assert.deepEqual(card.decision.buttons, [
      { label: "Vérifier et autoriser", attribute: "data-local-action-approve", value: "alr-1" },
      { label: "Refuser", attribute: "data-local-action-reject", value: "alr-1" },
    ]);
    const approved = localActionRequestCard({ ...install, state: "approved" });
    assert.deepEqual(approved.decision.buttons.map((button) => [button.label, button.attribute]), [
      ["Confirmer l'exécution", "data-local-action-execute"],
      ["Révoquer", "data-local-action-reject"],
    ]);
  });

  const outcomes = [
    ["benchmark_model", "completed", { estimated_tokens_per_second: 42.0, elapsed_ms: 3100 }, "42 tok/s · 3\u00a0100 ms", "Terminé"],
    ["benchmark_model", "completed", { estimated_tokens_per_second: null }, "-- tok/s · -- ms", "Terminé"],
    ["export_report", "completed", { bytes_written: 2048 }, "2048 octets écrits", "Terminé"],
    ["export_report", "completed", {}, "0 octets écrits", "Terminé"],
    ["install_model", "completed", { elapsed_ms: 812 }, "812 ms", "Terminé"],
    ["install_model", "failed", { success: false }, "Le noyau a arrêté ou refusé l'opération.", "Échec borné"],
    ["install_model", "rejected", { success: false }, "", "Refusé"],
    ["install_model", "expired", null, "", "Autorisation expirée"],
    ["mystery", "half-done <b>", null, "", "half-done <b>"],
  ];
  for (const [action, state, result, line, label] of outcomes) {
    test(`result line: ${action} ${state}`, () => {
      const card = localActionRequestCard({ request_id: "r", action, state, result, plan_sha256: "" });
      assert.equal(card.result, line);
      assert.equal(card.state, label);
      assert.ok(card.plan.startsWith("empreinte absente · "));
      assert.equal(card.decision, null);
    });
  }

  test("unknown and empty labels", () => {
    const card = localActionRequestCard({ action: "", state: "" });
    assert.deepEqual([card.title, card.state, card.client, card.className], ["Action locale", "Inconnu", "", "local-action-request"]);
    assert.equal(localActionRequestCard({ action: "reboot", state: "odd state" }).className, "local-action-request");
  });
});

describe("panel states", () => {
  const base = { lane: null, requests: [], native: true, hasScan: true, passportCurrent: true, nowMs: NOW };
  const cases = [
    ["no native channel", { native: false }, "app native requise", { start: false, refresh: false, stop: false }],
    ["no scan", { hasScan: false }, "scan requis", { start: true }],
    ["no current passport", { passportCurrent: false }, "instantané requis", { start: false }],
    ["ready", {}, "désactivée", { start: true, config: false, token: false, refresh: false, stop: false }],
    ["expired lane", { lane: runningLane({ expires_at_ms: NOW }) }, "désactivée", { start: true }],
    ["running", { lane: runningLane() }, "active · 15 min", { start: false, config: true, token: true, refresh: true, stop: true }],
    ["running on a stale passport", { lane: runningLane(), passportCurrent: false }, "active · 15 min", { start: false, stop: true }],
    ["last minute", { lane: runningLane({ expires_at_ms: NOW + 30_000 }) }, "active · 1 min", {}],
    ["61 seconds left", { lane: runningLane({ expires_at_ms: NOW + 61_000 }) }, "active · 2 min", {}],
    ["running, reloaded before any scan", { lane: runningLane(), hasScan: false, passportCurrent: false }, "active · 15 min", { start: false, stop: true }],
    ["reloaded without token", { lane: runningLane({ token: "" }) }, "active · 15 min", { config: true, token: false }],
    ["executing", { lane: runningLane({ executing_request_id: "alr-1" }) }, "active · 15 min", { refresh: true, stop: false }],
  ];
  for (const [name, fields, badge, buttons] of cases) {
    test(name, () => {
      const view = localActionLanePanelView({ ...base, ...fields });
      assert.equal(view.badge, badge);
      for (const [button, enabled] of Object.entries(buttons)) assert.equal(view.buttons[button], enabled, button);
      assert.equal(view.selectsLocked, view.running);
      assert.equal(view.box.empty, !view.running);
    });
  }

  test("the running box names the client and the tools; the queue waits, then shows cards newest first", () => {
    const view = localActionLanePanelView({ ...base, lane: runningLane({ client_label: "", mcp_tools: undefined }) });
    assert.deepEqual(view.box.lines, [
      "codex-windows peut préparer des demandes.",
      "5 outils MCP · 127.0.0.1 · file en mémoire · aucune sonde ni exécution pendant la préparation.",
      "Une autorisation est liée au plan, au client et à cette session, valable 2 minutes et consommable une fois.",
    ]);
    assert.deepEqual([view.queue.empty, view.queue.text], [true, WAITING_QUEUE]);
    const listed = localActionLanePanelView({ ...base, lane: runningLane(), requests: [{ request_id: "b" }, { request_id: "a" }] });
    assert.deepEqual([listed.queue.empty, listed.queue.cards.map((card) => card.client)], [false, ["b", "a"]]);
    const stopped = localActionLanePanelView({ ...base, requests: [{ request_id: "b" }] });
    assert.deepEqual([stopped.queue.empty, stopped.queue.text, stopped.queue.cards], [true, IDLE_QUEUE, []]);
  });

  test("the request that closed the lane stays where the user pressed, with its result and until when its client reads it", () => {
    const outcome = {
      request_id: "larq-1",
      action: "benchmark_model",
      state: "completed",
      updated_at_ms: NOW - 30_000,
      plan: { target: { model: "qwen3:0.6b", runtime: "native" } },
      result: { estimated_tokens_per_second: 140.6, elapsed_ms: 8003 },
    };
    const closed = localActionLanePanelView({ ...base, passportCurrent: false, outcome });
    assert.equal(closed.badge, "instantané requis");
    assert.equal(closed.queue.empty, false);
    assert.equal(closed.queue.cards.length, 1);
    assert.equal(closed.queue.cards[0].state, "Terminé");
    assert.match(closed.queue.cards[0].result, /^140,6 tok\/s · 8\s003 ms$/u);
    assert.equal(closed.queue.note, "Voie d'action fermée après cette action · son client MCP peut encore lire ce résultat final pendant 2 min.");
    const later = localActionLanePanelView({ ...base, passportCurrent: false, outcome, nowMs: NOW + 120_000 });
    assert.equal(later.queue.note, "Voie d'action fermée après cette action.");
    // A new lane's own queue replaces it.
    const reopened = localActionLanePanelView({ ...base, lane: runningLane(), outcome });
    assert.deepEqual([reopened.queue.text, reopened.queue.note], [WAITING_QUEUE, undefined]);
  });
});

describe("execution progress", () => {
  test("says what runs and for how long once the lane marks it executing", () => {
    const request = (action, state, model = "qwen3:0.6b") => ({ action, state, updated_at_ms: NOW - 8_400, plan: { target: { model } } });
    const rows = [
      [request("benchmark_model", "executing"), "Benchmark de qwen3:0.6b en cours dans la Local Action Lane · 8 s"],
      [request("install_model", "executing", "llama3.2:1b"), "Installation de llama3.2:1b en cours dans la Local Action Lane · 8 s"],
      [request("export_report", "executing"), "Export du rapport figé en cours dans la Local Action Lane · 8 s"],
      [request("benchmark_model", "approved"), ""],
      [null, ""],
    ];
    for (const [value, text] of rows) assert.equal(localActionExecutionProgress(value, NOW), text, JSON.stringify(value));
  });
});

describe("replies", () => {
  test("a start reply is kept only with the schema, running and a token, and never as persisted", () => {
    const reply = runningLane({ token_persisted: true });
    assert.deepEqual(acceptLaneStartReply(reply), { ...reply, token_persisted: false, queue_persisted: false });
    for (const broken of [null, { ...reply, schema: "x" }, { ...reply, running: false }, { ...reply, token: "" }]) {
      assert.throws(() => acceptLaneStartReply(broken), { message: "réponse native incomplète" });
    }
  });

  test("start failures: a declined dialog is a cancellation, anything else an error", () => {
    assert.deepEqual(laneStartFailureStatus("local_action_lane_cancelled_by_user"), [
      "Ouverture de la Local Action Lane annulée. Aucun port ni jeton créé.",
      "warn",
    ]);
    assert.deepEqual(laneStartFailureStatus("Port indisponible."), ["Local Action Lane impossible : Port indisponible.", "error"]);
  });

  test("a status keeps the start's token, adopts a lane without one, and forgets a stopped lane", () => {
    const kept = mergeLaneStatus(runningLane(), { running: true, expires_at_ms: NOW + 1, executing_request_id: "r" });
    assert.deepEqual([kept.token, kept.expires_at_ms, kept.executing_request_id], [TOKEN, NOW + 1, "r"]);
    assert.equal(mergeLaneStatus(null, { running: true, mcp_url: "u" }).token, "");
    assert.equal(mergeLaneStatus(runningLane(), { running: false }), null);
  });

  test("execution status lines follow the outcome and the ledger", () => {
    const cases = [
      [{ success: true, message: "Benchmark Local Action Lane termine.", ledger: { appended: true } }, ["Benchmark Local Action Lane termine.", "ok"]],
      [{ success: false, ledger: { duplicate: true } }, ["Action locale terminée avec erreur", "error"]],
      [{ success: true, ledger: { appended: false, duplicate: false, error: "receipt_persistence_failed" } }, [
        "Action locale terminée · reçu Ledger non écrit",
        "warn",
      ]],
    ];
    for (const [reply, expected] of cases) assert.deepEqual(executionStatus(reply), expected);
  });

  // The execution reply as the backend sends it: the request with its
  // summary, and the runner's whole measure beside it.
  const laneReply = (measured, { success = measured?.success === true, message = "" } = {}) => ({
    success,
    message,
    request: {
      action: "benchmark_model",
      plan: { target: { model: "hermes3:8b", runtime: "wsl" } },
      result: { success, model: "hermes3:8b", estimated_tokens_per_second: measured?.estimated_tokens_per_second ?? null },
    },
    ledger: { appended: true },
    ...(measured === undefined ? {} : { benchmark_result: measured }),
  });
  const measure = (fields) => ({
    model: "hermes3:8b",
    prompt: "Pourquoi la VRAM est importante pour un LLM local ?",
    elapsed_ms: 2100,
    output_chars: 40,
    estimated_tokens: 900,
    estimated_tokens_per_second: 450,
    measurement_source: "ollama_api",
    total_duration_ms: 2100,
    eval_count: 900,
    eval_duration_ms: 2000,
    success: true,
    timed_out: false,
    output_preview: "Parce que la VRAM garde le modèle.",
    output_text: "Parce que la VRAM garde le modèle.",
    error: null,
    execution_mode: "auto",
    created_at_ms: NOW - 5,
    ...fields,
  });

  // One measurement, one verdict: the status line, the current benchmark,
  // the stored history entry and that entry read back after a restart.
  test("a lane benchmark keeps the runner's counts and one verdict everywhere", () => {
    const cases = [
      ["a real measure", laneReply(measure({}), { message: "Benchmark Local Action Lane termine." }), true, 900, 450],
      [
        "a measure without output tokens",
        laneReply(
          measure({
            output_chars: 0,
            estimated_tokens: 0,
            estimated_tokens_per_second: 0,
            eval_count: 0,
            success: false,
            output_preview: "",
            output_text: "",
            error: "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie.",
          }),
          { message: "Benchmark termine sans preuve valide." },
        ),
        false,
        0,
        0,
      ],
      ["no measure came back", laneReply(undefined, { success: false, message: "Benchmark interrompu par le noyau local." }), false, 0, 0],
    ];
    for (const [name, reply, success, evalCount, speed] of cases) {
      const record = laneBenchmarkRecord(reply, "m1", NOW);
      const stored = benchmarkHistoryEntry(record, { now: NOW });
      const reread = readMeasure(JSON.parse(JSON.stringify(stored)));
      for (const [where, value] of [["current", record], ["stored", stored], ["after a restart", reread]]) {
        assert.equal(value.success, success, `${name}: ${where}`);
        assert.equal(value.estimated_tokens_per_second, speed, `${name}: ${where}`);
        assert.equal(value.model, "hermes3:8b", `${name}: ${where}`);
        assert.equal(value.runtime, "wsl", `${name}: ${where}`);
      }
      assert.equal(stored.eval_count, evalCount, name);
      assert.equal(historyItemOutcome(reread), success ? "succès" : "erreur", name);
      assert.equal(executionStatus(reply)[1], success ? "ok" : "error", name);
      if (!success) assert.equal(reread.error, record.error, name);
    }
    const interrupted = laneBenchmarkRecord(cases[2][1], "", NOW);
    assert.equal(interrupted.error, "Benchmark interrompu par le noyau local.");
    assert.equal(interrupted.machine_key, "");
  });
});
