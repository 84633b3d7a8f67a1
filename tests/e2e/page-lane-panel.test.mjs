// The action lane panel on the built page with a recording fake of the
// shell's page API: the start freezes the scan's models, outside text in a
// request card stays text, each decision sends the listed ids, a declined
// start leaves no lane, a reload finds a running lane without its token, a
// lane benchmark ends the lane, and a refused stop is told.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { calls, disabled, text } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const SCAN = testScan([{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }]);
const TOKEN = "ab".repeat(32);
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';
const DIGEST = "0123456789abcdef".repeat(4);

// The lane the fake program keeps: `window.__lane` (null when stopped) and
// `window.__requests`, set by the test; the start answers with the token.
const ANSWERS = {
  start_local_action_lane: `() => {
    window.__lane = { schema: "kelvanor.local_action_lane.v0", running: true, base_url: "http://127.0.0.1:40555",
      mcp_url: "http://127.0.0.1:40555/mcp", mcp_tools: ["a", "b", "c", "d", "e"], client_id: "codex-windows",
      client_label: "Codex Linux", expires_at_ms: Date.now() + 900000, executing_request_id: null };
    return { ...window.__lane, token: "${TOKEN}" };
  }`,
  get_local_action_lane_status: `() => window.__lane ?? { schema: "kelvanor.local_action_lane.v0", running: false, expires_at_ms: 0 }`,
  list_local_action_requests: `() => { if (!window.__lane) throw "Action Lane arretee."; return window.__requests ?? []; }`,
  stop_local_action_lane: `() => { if (window.__refuseStop) throw window.__refuseStop; window.__lane = null; return { running: false }; }`,
  request_native_local_action_approval: `(args) => ({ ...window.__requests[0], state: "approved" })`,
  request_native_local_action_rejection: `() => ({ schema: "kelvanor.local_action_rejection_result.v0", ledger: { appended: false, duplicate: false, error: "receipt_persistence_failed" } })`,
  request_native_local_action_execution: `() => window.__executionReply`,
  get_evidence_ledger: `() => { throw "Evidence Ledger absent"; }`,
};

async function openPage(answers = {}, init = () => {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(init);
  await page.addInitScript(fakeShell, { scan: SCAN, answers: { ...ANSWERS, ...answers } });
  await page.goto(server.url, { waitUntil: "load" });
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
  return { page, errors };
}

const click = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted).click(), selector);
const waitForStatus = (page, expected) =>
  page.waitForFunction((wanted) => document.getElementById("statusText").textContent === wanted, expected);
const waitForBadge = (page, pattern) =>
  page.waitForFunction((source) => new RegExp(source).test(document.getElementById("localActionLaneState").textContent), pattern.source);

// A scan and a fresh capability snapshot: what the start needs.
async function scanAndSnapshot(page) {
  await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("workflows"));
  await click(page, "#scanBtn");
  await page.waitForFunction(() => !document.getElementById("generateCapabilityPassportBtn").disabled);
  await click(page, "#generateCapabilityPassportBtn");
  await waitForBadge(page, /^désactivée$/);
}

async function startLane(page) {
  await scanAndSnapshot(page);
  await click(page, "#startLocalActionLaneBtn");
  await waitForStatus(page, "Local Action Lane active pour 15 minutes");
}

function request(fields) {
  return {
    schema: "kelvanor.local_action_request.v0",
    request_id: "alr-1",
    client_id: "codex-windows",
    client_label: "Codex Linux",
    action: "install_model",
    state: "awaiting_human",
    plan: { target: { model: "qwen3:8b", runtime: "native" }, preflight: { native_preflight_required_before_execution: true }, limits: {} },
    plan_sha256: DIGEST,
    result: null,
    ...fields,
  };
}

describe("lane panel", () => {
  test("start, cards as text, approve, reject and copies without leaking the token", async () => {
    const { page, errors } = await openPage();
    try {
      assert.equal(await text(page, "localActionLaneState"), "scan requis");
      await startLane(page);
      const [start] = await calls(page, "start_local_action_lane");
      assert.equal(start.args.request.schema, "kelvanor.local_action_lane_start.v0");
      assert.deepEqual(start.args.request.client, { id: "codex-linux", label: "Codex Linux" });
      assert.deepEqual(start.args.request.allowed_models.map((entry) => [entry.model, entry.runtime, entry.installed]), [["qwen3:0.6b", "native", true]]);
      assert.equal(start.args.request.ttl_seconds, 900);
      assert.match(await text(page, "localActionLaneState"), /^active · 1[45] min$/);
      assert.equal(await text(page, "localActionQueue"), "En attente d'une demande préparée par le client local.");
      assert.deepEqual(
        await page.evaluate(() => ["localActionClientSelect", "localActionExportDestination", "startLocalActionLaneBtn"].map((id) => document.getElementById(id).disabled)),
        [true, true, true],
      );
      // The token never reaches page storage.
      assert.equal(await page.evaluate((token) => JSON.stringify({ ...localStorage }).includes(token), TOKEN), false);

      await page.evaluate(
        ([hostile, pending, approved]) => {
          window.__requests = [pending, approved];
          window.__hostile = hostile;
        },
        [
          HOSTILE,
          request({ mcp_client_name: HOSTILE, plan: { target: { model: HOSTILE, runtime: "native" }, preflight: {}, limits: {} } }),
          request({ request_id: "alr-0", action: "benchmark_model", state: "approved" }),
        ],
      );
      await click(page, "#refreshLocalActionLaneBtn");
      await waitForStatus(page, "File Action Lane actualisée");
      const cards = await page.$$eval("#localActionQueue .local-action-request", (nodes) => nodes.map((node) => node.className));
      assert.deepEqual(cards, ["local-action-request awaiting_human", "local-action-request approved"]);
      const queue = await text(page, "localActionQueue");
      assert.ok(queue.includes(`Modèle : ${HOSTILE}`), queue);
      assert.ok(queue.includes(`${HOSTILE} · alr-1`), queue);
      assert.equal(await page.evaluate(() => document.querySelectorAll("#localActionQueue img").length), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);

      await click(page, '[data-local-action-approve="alr-1"]');
      await waitForStatus(page, "Plan autorisé par le dialogue système pendant 2 minutes · pas encore exécuté");
      assert.deepEqual((await calls(page, "request_native_local_action_approval"))[0].args, {
        request: { schema: "kelvanor.local_action_approval.v1", request_id: "alr-1", plan_sha256: DIGEST },
      });
      // Only a waiting request can be approved: a stray approve button on an
      // approved one sends nothing.
      await page.evaluate(() => {
        const stray = document.createElement("button");
        stray.setAttribute("data-local-action-approve", "alr-0");
        document.getElementById("localActionQueue").append(stray);
        stray.click();
      });
      assert.equal((await calls(page, "request_native_local_action_approval")).length, 1);

      await click(page, '[data-local-action-reject="alr-1"]');
      await waitForStatus(page, "Demande refusée · reçu Ledger non écrit");
      assert.deepEqual((await calls(page, "request_native_local_action_rejection"))[0].args.request, {
        schema: "kelvanor.local_action_rejection.v1",
        request_id: "alr-1",
        plan_sha256: DIGEST,
        reason: "human_rejected",
      });
      assert.ok((await calls(page, "get_evidence_ledger")).length >= 2);

      await click(page, "#copyLocalActionConfigBtn");
      await waitForStatus(page, "Configuration Action Lane copiée sans secret");
      const config = await page.evaluate(() => navigator.clipboard.readText());
      assert.ok(config.startsWith("[mcp_servers.kelvanor_actions]\n") && !config.includes(TOKEN), config);
      await click(page, "#copyLocalActionTokenBtn");
      await waitForStatus(page, "Jeton Action Lane copié · secret éphémère");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), TOKEN);
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "warn");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a declined start dialog leaves no lane", async () => {
    const { page, errors } = await openPage({
      start_local_action_lane: `() => { throw "Ouverture refusee: local_action_lane_cancelled_by_user"; }`,
    });
    try {
      await scanAndSnapshot(page);
      await click(page, "#startLocalActionLaneBtn");
      await waitForStatus(page, "Ouverture de la Local Action Lane annulée. Aucun port ni jeton créé.");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "warn");
      assert.equal(await text(page, "localActionLaneState"), "désactivée");
      for (const id of ["copyLocalActionConfigBtn", "copyLocalActionTokenBtn", "refreshLocalActionLaneBtn", "stopLocalActionLaneBtn"]) {
        assert.equal(await disabled(page, id), true, id);
      }
      assert.equal(await disabled(page, "startLocalActionLaneBtn"), false);
      assert.equal(await text(page, "localActionQueue"), "Aucune file active. Le jeton, les demandes et les capacités restent uniquement en mémoire.");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("after a reload the running lane is shown without its token; the configuration still copies", async () => {
    const { page, errors } = await openPage({}, () => {
      window.__lane = {
        schema: "kelvanor.local_action_lane.v0",
        running: true,
        mcp_url: "http://127.0.0.1:40555/mcp",
        client_id: "claude-code-windows",
        client_label: "Claude Code Windows",
        expires_at_ms: Date.now() + 30_000,
        executing_request_id: null,
      };
    });
    try {
      await waitForBadge(page, /^active · 1 min$/);
      assert.match(await text(page, "localActionLaneBox"), /^Claude Code Windows peut préparer des demandes\./);
      assert.equal(await disabled(page, "copyLocalActionTokenBtn"), true);
      assert.equal(await disabled(page, "copyLocalActionConfigBtn"), false);
      await click(page, "#copyLocalActionConfigBtn");
      await waitForStatus(page, "Configuration Action Lane copiée sans secret");
      assert.match(await page.evaluate(() => navigator.clipboard.readText()), /kelvanor_actions/);
      // The 2-second poll keeps asking while the page holds the lane.
      await page.waitForFunction(() => window.__fake.calls.filter((call) => call.name === "get_local_action_lane_status").length >= 2);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a lane benchmark becomes the current benchmark and ends the lane; a refused stop is told", async () => {
    const { page, errors } = await openPage();
    try {
      await startLane(page);
      const executing = request({
        request_id: "alr-2",
        action: "benchmark_model",
        state: "approved",
        plan: { target: { model: "qwen3:0.6b", runtime: "native" }, preflight: {}, limits: { timeout_seconds: 45 } },
      });
      await page.evaluate(
        ([approved, token]) => {
          window.__requests = [approved];
          window.__lane.executing_request_id = "alr-9";
          window.__refuseStop = "Une action locale est en cours. Attends son recu final avant d'arreter la session.";
          window.__executionReply = {
            schema: "kelvanor.local_action_execution_result.v0",
            success: true,
            message: "Benchmark Local Action Lane termine.",
            request: {
              ...approved,
              state: "completed",
              result: { success: true, model: "qwen3:0.6b", elapsed_ms: 3100, estimated_tokens_per_second: 42.0, measurement_source: "ollama_api" },
            },
            // The runner's whole measure, as the backend sends it beside the summary.
            benchmark_result: {
              model: "qwen3:0.6b",
              prompt: "Pourquoi la VRAM est importante pour un LLM local ?",
              elapsed_ms: 3100,
              output_chars: 40,
              estimated_tokens: 84,
              estimated_tokens_per_second: 42.0,
              measurement_source: "ollama_api",
              total_duration_ms: 3000,
              eval_count: 84,
              eval_duration_ms: 2000,
              success: true,
              timed_out: false,
              output_preview: "Parce que la VRAM garde le modèle.",
              output_text: "Parce que la VRAM garde le modèle.",
              error: null,
              execution_mode: "auto",
              created_at_ms: Date.now(),
            },
            ledger: { appended: true, duplicate: false, error: null },
            token,
          };
        },
        [executing, TOKEN],
      );
      await click(page, "#refreshLocalActionLaneBtn");
      await waitForStatus(page, "File Action Lane actualisée");
      // While an action executes, the emergency stop is off.
      assert.equal(await disabled(page, "stopLocalActionLaneBtn"), true);
      // A stop the program refuses is told, and the page forgets the lane.
      await page.evaluate(() => {
        window.__lane.executing_request_id = null;
      });
      await click(page, "#refreshLocalActionLaneBtn");
      await page.waitForFunction(() => !document.getElementById("stopLocalActionLaneBtn").disabled);
      await click(page, "#stopLocalActionLaneBtn");
      await waitForStatus(page, "Arrêt Action Lane incomplet : Une action locale est en cours. Attends son recu final avant d'arreter la session.");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "bad");
      assert.equal(await text(page, "localActionLaneState"), "désactivée");

      await page.evaluate(() => {
        window.__refuseStop = null;
      });
      await click(page, "#startLocalActionLaneBtn");
      await waitForStatus(page, "Local Action Lane active pour 15 minutes");
      await click(page, "#refreshLocalActionLaneBtn");
      await waitForStatus(page, "File Action Lane actualisée");
      const stopsBefore = (await calls(page, "stop_local_action_lane")).length;
      await click(page, '[data-local-action-execute="alr-2"]');
      await waitForStatus(page, "Benchmark Local Action Lane termine.");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "ok");
      assert.deepEqual((await calls(page, "request_native_local_action_execution"))[0].args.request, {
        schema: "kelvanor.local_action_execution_confirmation.v1",
        request_id: "alr-2",
        plan_sha256: DIGEST,
      });
      // The snapshot no longer covers the current benchmark: it is gone, and
      // the lane with it for the page. The program closes the lane itself
      // once its client could read the outcome, so the page sends no stop.
      await page.waitForFunction(() => document.getElementById("localActionLaneState").textContent === "instantané requis");
      assert.equal((await calls(page, "stop_local_action_lane")).length, stopsBefore);
      assert.match(await text(page, "benchmarkResult"), /qwen3:0\.6b.*42 tok\/s/);
      // One verdict: the stored history entry keeps the counts and the success.
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1"))[0]);
      assert.deepEqual([stored.success, stored.eval_count, stored.estimated_tokens_per_second], [true, 84, 42]);
      // The card the user pressed stays, with its result.
      const queue = await text(page, "localActionQueue");
      assert.match(queue, /^Benchmarker un modèle installé.*Terminé.*42 tok\/s · 3\s100 ms/u);
      assert.match(queue, /Voie d'action fermée après cette action/);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
