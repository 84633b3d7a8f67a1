// The real window set up for the agent journeys: a stand-in Planka board on
// 127.0.0.1 holding one ready card, and the stand-in agent CLIs first on
// PATH, each writing the arguments it was asked with to `calls.log`. The
// rig also carries the page reads and inputs these journeys share, and the
// first links of every chain: the card observed, compiled into a plan and
// routed.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startFakePlanka } from "./fake-planka.mjs";
import { freePort, startWindow, waitFor } from "./webdriver.mjs";
import { clickInWindow } from "./window-input.mjs";

const sourceDir = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");
export const agentCliDir = join(sourceDir, "desktop", "tests", "fakes", "agent_clis");

// A board whose one card is ready for an agent and safe to execute.
export function readyCardBoard({ boardId, cardId, cardName }) {
  return {
    item: { id: boardId, name: "Sprint 7", projectId: "p-1", updatedAt: "2026-07-10T08:00:00.000Z" },
    included: {
      lists: [{ id: "l-ready", name: "Ready for Agent", type: "active", position: 1 }],
      cards: [{ id: cardId, listId: "l-ready", name: cardName, position: 1, description: "Contexte de la carte", isClosed: false }],
      labels: [{ id: "lb-1", name: "safe-to-execute" }],
      cardLabels: [{ cardId, labelId: "lb-1" }],
      taskLists: [{ id: "t-1", cardId, name: "Acceptance checks" }],
      tasks: [{ taskListId: "t-1", isCompleted: false }],
    },
  };
}

// Reads and inputs on the page of `window`. `becomes` fails with the text it
// saw and the status line; `click` goes through the X mouse, as a user's
// click does, so a confirmation it opens does not block the driver.
export function windowPage(window) {
  const page = (script, args = []) => window.session.execute(script, args);
  const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
  const rig = { page, window };
  return {
    page,
    textOf,
    valueOf: (id) => page("return document.getElementById(arguments[0]).value;", [id]),
    disabled: (id) => page("return document.getElementById(arguments[0]).disabled;", [id]),
    async becomes(id, expected, timeout = 30_000) {
      const seen = await waitFor(async () => (await textOf(id)) === expected, timeout);
      assert.ok(seen, `${id}: ${await textOf(id)} · ${await textOf("statusText")}`);
    },
    showPanel: (selector) =>
      page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
        window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);`, [selector]),
    // Types as the user does: the value, then the input event the wiring hears.
    typeInto: (id, text) =>
      page(`const field = document.getElementById(arguments[0]);
        field.value = arguments[1];
        field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]),
    choose: (id, value) =>
      page(`const select = document.getElementById(arguments[0]);
        select.value = arguments[1];
        select.dispatchEvent(new Event("change", { bubbles: true }));`, [id, value]),
    click: (selector) => clickInWindow(rig, selector),
    // The page's confirmations reach the driver as alerts while it drives the window.
    async accept(question) {
      const text = await waitFor(() => window.session.command("GET", "/alert/text").catch(() => ""), 20_000);
      assert.match(text, question);
      await window.session.command("POST", "/alert/accept", {});
    },
  };
}

// `path` lists folders put before the stand-in CLIs on the window's PATH.
export async function startRoutingWindow({ boardId, apiKey, board, env = {}, path = [], home }) {
  const scratch = mkdtempSync(join(tmpdir(), "kelvanor-routing-window-"));
  const planka = await startFakePlanka({ boardId, apiKey, board });
  const closed = await freePort();
  let window;
  try {
    window = await startWindow({
      binary: shippedBinary,
      home,
      env: {
        KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`,
        PATH: [...path, agentCliDir, process.env.PATH].join(":"),
        FAKE_AGENT_CLI_LOG: join(scratch, "calls.log"),
        ...env,
      },
    });
  } catch (error) {
    await planka.stop();
    rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  const ui = windowPage(window);
  const cardId = board.included.cards[0].id;
  return {
    ...ui,
    window,
    planka,
    calls() {
      try {
        return readFileSync(join(scratch, "calls.log"), "utf8").split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },
    // The board observed, its ready card prepared and compiled into a plan.
    async composePlan() {
      await ui.showPanel(".board-observer-panel");
      await ui.typeInto("boardObserverUrl", planka.origin);
      await ui.typeInto("boardObserverBoardId", boardId);
      await ui.typeInto("boardObserverApiKey", apiKey);
      await ui.click("#observeBoardBtn");
      assert.ok(await waitFor(async () => (await ui.textOf("boardObserverState")).endsWith("lecture seule"), 30_000), await ui.textOf("statusText"));
      await ui.click(`[data-compose-board-card="planka:${cardId}"]`);
      await ui.becomes("workstackComposerState", "prêt à compiler");
      await ui.click("#compileWorkstackBtn");
      await ui.becomes("workstackComposerState", "prêt pour validation");
    },
    // The compiled plan routed to what is on PATH and in the last scan.
    async routePlan() {
      await ui.showPanel(".capability-router-panel");
      await ui.click("#routeCapabilitiesBtn");
      await ui.becomes("capabilityRouterState", "proposition complète");
    },
    async stop() {
      await window.stop();
      await planka.stop();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
