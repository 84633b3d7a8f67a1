// The reply road of the real window under its two heavy loads. A valid
// 500-entry evidence ledger, built by the window's own command, read fifty
// times in a row (about half a megabyte a reply); and a call that a loopback
// Ollama holds a minute before answering 500, with the page idle all along,
// past the ten seconds after which WebKit replaces its script context. After
// each, and after a reload that leaves a late reply without its page, the
// window still answers.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const binary = process.env.KELVANOR_WINDOW_TEST_BINARY ?? join(buildDir, "kelvanor-window-test");
const HOLD_MS = 60_000;
const board = JSON.parse(readFileSync(join(process.cwd(), "desktop/tests/fixtures/evidence/board_observer_result.json"), "utf8"));

let rig;
before(async () => {
  rig = await startOllamaWindow({ binary, server: { chatStatus: 500 } });
  rig.fake.hold.chatMs = HOLD_MS;
  // Five hundred appends take a while on a busy machine.
  await rig.window.session.command("POST", "/timeouts", { script: 55_000 });
});
after(async () => {
  await rig?.stop();
});

const session = () => rig.window.session;
// Calls a command from the page and reports how its promise settled.
const invoke = (name, args) =>
  session().executeAsync(
    `const [name, args, done] = arguments;
     window.__KELVANOR_SHELL__.core.invoke(name, args).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    [name, args],
  );
const answers = async () => {
  const echo = await invoke("test_echo", { value: "encore là" });
  return echo.ok && echo.value.echo === "encore là";
};

describe("replies of any size and any delay", () => {
  test("a 500-entry ledger read fifty times leaves the window answering", async () => {
    const filled = await session().executeAsync(
      `const [board, done] = arguments;
       (async () => {
         for (let i = 0; i < 500; i += 1) {
           const source = structuredClone(board);
           source.snapshot.counts.cards = i + 1;
           const request = { schema: "kelvanor.evidence_append_request.v1", event_type: "board_observed", source_document: source };
           const outcome = await window.__KELVANOR_SHELL__.core.invoke("append_evidence_entry", { request });
           if (!outcome.appended) return done("entry " + i + ": " + JSON.stringify(outcome));
         }
         done("");
       })().catch((error) => done(String(error)));`,
      [board],
    );
    assert.equal(filled, "");
    const reads = await session().executeAsync(
      `const done = arguments[0];
       (async () => {
         const seen = [];
         for (let i = 0; i < 50; i += 1) {
           const ledger = await window.__KELVANOR_SHELL__.core.invoke("get_evidence_ledger", {});
           seen.push(ledger.entries.length + ":" + JSON.stringify(ledger).length);
         }
         done(seen);
       })().catch((error) => done(String(error)));`,
    );
    assert.ok(Array.isArray(reads), reads);
    assert.equal(reads.length, 50);
    assert.equal(new Set(reads).size, 1, "every read gives the same ledger");
    const [count, bytes] = reads[0].split(":").map(Number);
    assert.equal(count, 500);
    assert.ok(bytes > 400_000, `a reply of ${bytes} characters`);
    assert.ok(await answers());
  });

  test("a chat held a minute then refused reaches the page, and the window answers after", async () => {
    // The page holds the call itself; the driver only looks in now and then.
    const started = Date.now();
    await session().execute(
      `window.__heldChat = null;
       window.__KELVANOR_SHELL__.core.invoke("chat_ollama", { request: { model: "qwen3:0.6b", prompt: "Salut", timeout_seconds: 90 } })
         .then((value) => (window.__heldChat = { ok: true, value }), (error) => (window.__heldChat = { ok: false, error }));`,
    );
    const chat = await waitFor(() => session().execute("return window.__heldChat;"), HOLD_MS + 30_000, 1000);
    const waited = Date.now() - started;
    assert.ok(waited >= HOLD_MS - 1000, `answered after ${waited} ms`);
    // Refused by the API, the chat may still be answered by the command line.
    if (chat.ok) assert.equal(typeof chat.value.success, "boolean", JSON.stringify(chat).slice(0, 300));
    else assert.equal(typeof chat.error, "string");
    assert.equal(rig.fake.chatBodies.length, 1);
    assert.ok(await answers());
  });

  test("a reply that arrives after its page reloaded is dropped, and the new page is answered", async () => {
    await session().execute(`window.__KELVANOR_SHELL__.core.invoke("test_delayed_echo", { value: "vieille page", delayMs: 3000 });`);
    await session().execute("location.reload();");
    const fresh = await waitFor(async () => {
      try {
        return (await session().execute("return typeof window.__KELVANOR_SHELL__ === 'object' && document.readyState === 'complete';")) || null;
      } catch {
        return null;
      }
    });
    assert.ok(fresh);
    // Past the old call's delay: its reply has come and gone.
    await new Promise((resolve) => setTimeout(resolve, 4000));
    assert.ok(await answers());
    assert.equal(await session().execute("return document.readyState;"), "complete");
  });
});
