// The real window set up for the agent journeys: a stand-in Planka board on
// 127.0.0.1 holding one ready card, and the stand-in agent CLIs first on
// PATH, each writing the arguments it was asked with to `calls.log`.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startFakePlanka } from "./fake-planka.mjs";
import { freePort, startWindow } from "./webdriver.mjs";

const sourceDir = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");
const fakeDir = join(sourceDir, "desktop", "tests", "fakes", "agent_clis");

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

export async function startRoutingWindow({ boardId, apiKey, board, env = {} }) {
  const scratch = mkdtempSync(join(tmpdir(), "kelvanor-routing-window-"));
  const planka = await startFakePlanka({ boardId, apiKey, board });
  const closed = await freePort();
  let window;
  try {
    window = await startWindow({
      binary: shippedBinary,
      env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`, PATH: `${fakeDir}:${process.env.PATH}`, FAKE_AGENT_CLI_LOG: join(scratch, "calls.log"), ...env },
    });
  } catch (error) {
    await planka.stop();
    rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  return {
    window,
    planka,
    calls() {
      try {
        return readFileSync(join(scratch, "calls.log"), "utf8").split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },
    async stop() {
      await window.stop();
      await planka.stop();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
