// The operation console in Chromium, fed by the page's own model pull flow
// and by progress events pushed through a fake event function: one
// subscription, folded progress lines, final events, outside text as text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

const LAYER = "8934d96d3f08";
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

// Only the event function: the page has no command function, so its pull
// flow runs on fixtures, while progress events can still be pushed in.
function eventOnlyShell() {
  window.__subscriptions = [];
  window.__KELVANOR_SHELL__ = {
    event: {
      listen(event, handler) {
        window.__subscriptions.push([event, handler]);
        return Promise.resolve(() => {});
      },
    },
  };
  window.__push = (payload) => {
    for (const [event, handler] of window.__subscriptions) handler({ event, payload });
  };
}

async function openPage(initScript) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${server.url}assets/local-ai-scanner-thumb.png`);
  await page.evaluate(() => localStorage.clear());
  if (initScript) await page.addInitScript(initScript);
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

async function startPull(page) {
  await page.evaluate(() => {
    const button = document.createElement("button");
    button.setAttribute("data-install-model", "qwen3:0.6b");
    document.body.append(button);
    button.click();
  });
  await page.waitForFunction(() => document.getElementById("operationConsole").textContent.includes("qwen3:0.6b"));
}

const consoleLines = (page) => page.evaluate(() => document.getElementById("operationConsole").textContent.split("\n"));

describe("progress events", () => {
  test("one subscription; forty percentage lines of a layer fold into one line in place", async () => {
    const { page, errors } = await openPage(eventOnlyShell);
    await startPull(page);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__subscriptions.length), 1);
    assert.ok((await consoleLines(page)).includes("[info] Console connectée au flux Ollama."));

    await page.evaluate((layer) => {
      window.__push({ message: "pulling manifest", stream: "ollama" });
      for (let percent = 1; percent <= 40; percent += 1) {
        window.__push({ message: `\u001b[2K\u001b[1Gpulling ${layer}: ${percent}% ▕██▏`, stream: "ollama" });
      }
      window.__push({ message: "verifying sha256 digest", stream: "ollama" });
    }, LAYER);
    const lines = await consoleLines(page);
    const manifest = lines.indexOf("[ollama] pulling manifest");
    assert.ok(manifest >= 0, lines.join("\n"));
    assert.deepEqual(lines.slice(manifest, manifest + 3), [
      "[ollama] pulling manifest",
      `[ollama] pulling ${LAYER}: 40 % ██`,
      "[ollama] verifying sha256 digest",
    ]);
    assert.equal(lines.filter((line) => line.includes(LAYER)).length, 1);

    await startPull(page);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__subscriptions.length), 1);
    assert.equal((await consoleLines(page)).filter((line) => line.includes("Console connectée")).length, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("final events without a pull recorded end the operation; outside text stays text", async () => {
    const { page } = await openPage(eventOnlyShell);
    await startPull(page);
    await page.waitForTimeout(500);
    const final = (payload) =>
      page.evaluate((given) => {
        window.__push(given);
        return [
          document.getElementById("operationState").textContent,
          document.getElementById("operationMonitorTitle").textContent,
          document.getElementById("operationMonitor").classList.contains("operation-live"),
        ];
      }, payload);
    assert.deepEqual(await final({ message: HOSTILE, stream: "stderr", done: true, success: false }), ["échec", "Opération en erreur", false]);
    assert.deepEqual(await final({ done: true, success: true }), ["terminé", "Opération terminée", false]);
    const lines = await consoleLines(page);
    assert.ok(lines.includes(`[stderr] ${HOSTILE}`));
    assert.equal(await page.evaluate(() => document.querySelectorAll("#operationConsole img, #operationMonitorLines img").length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
  });
});

describe("without the event function", () => {
  test("each pull adds the line about the missing real-time console", async () => {
    const { page } = await openPage();
    await startPull(page);
    await page.waitForTimeout(300);
    const missing = "[alerte] Console temps réel indisponible dans cette build. Le résultat final sera affiché quand Ollama répondra.";
    assert.ok((await consoleLines(page)).includes(missing));
    await startPull(page);
    await page.waitForTimeout(300);
    assert.ok((await consoleLines(page)).includes(missing));
    await page.close();
  });
});

describe("badge observer", () => {
  test("badges take their tone from their words and follow later changes; the step summary follows its badges", async () => {
    const { page } = await openPage();
    const tones = () =>
      page.evaluate(() => ({
        blocked: document.getElementById("blockedCount").getAttribute("data-status-tone"),
        sync: document.getElementById("syncState").getAttribute("data-status-tone"),
        summary: [
          document.getElementById("tolvenarExecutionSummary").textContent,
          document.getElementById("tolvenarExecutionSummary").getAttribute("data-status-tone"),
        ],
      }));
    // The demo's account is linked once start-up has read it.
    await page.waitForFunction(() => document.getElementById("syncState").textContent === "connecté");
    await page.evaluate(() => {
      document.getElementById("syncState").textContent = "non connecté";
    });
    await page.waitForFunction(() => document.getElementById("syncState").getAttribute("data-status-tone") === "action");
    const initial = await tones();
    assert.equal(initial.blocked, "error");
    assert.equal(initial.sync, "action");
    await page.evaluate(() => {
      document.getElementById("syncState").textContent = "connecté";
      document.getElementById("tolvenarVaultState").textContent = "refusé";
    });
    await page.waitForFunction(() => document.getElementById("syncState").getAttribute("data-status-tone") === "ready");
    assert.deepEqual((await tones()).summary, ["1 étape à corriger", "error"]);
    // The observer comes to rest: no further mutation after the sync.
    const mutations = await page.evaluate(async () => {
      let count = 0;
      const observer = new MutationObserver((records) => (count += records.length));
      observer.observe(document.getElementById("workspaceContent"), { subtree: true, childList: true, characterData: true, attributes: true });
      await new Promise((resolve) => setTimeout(resolve, 300));
      observer.disconnect();
      return count;
    });
    assert.equal(mutations, 0);
    await page.close();
  });
});
