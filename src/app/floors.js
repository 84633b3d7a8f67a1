// @ts-check
// The page's floors, from the ground up. A file imports only from its own
// floor or below, so a reader knows which way a feature may lean and a
// change to a panel reaches only the floors above it. A floor stands in
// steps, ground first, where its folders lean on one another: a folder
// imports from its own step or below, never from a later step of its floor,
// and two folders of one step lean on each other one way at most, so no two
// folders import each other. Each entry is a folder or a file directly under
// src/app. What a lower floor or step needs from a higher one is handed in
// where the page is composed, never imported. The lint (eslint.config.mjs)
// refuses an import that climbs, an import that closes a circle between the
// folders of one step, and a file that stands on no floor.

/** @type {ReadonlyArray<{ name: string, steps: ReadonlyArray<ReadonlyArray<string>> }>} */
export const PAGE_FLOORS = [
  {
    name: "shell and store",
    steps: [
      ["bootstrap-core.js", "bootstrap.js", "constants.js", "escape.js", "feature-functions.js", "not-built.js", "floors.js"],
      ["shell"],
      ["page-slices.js", "page-store.js", "page-facts.js"],
    ],
  },
  { name: "machine and models", steps: [["ollama"], ["machine"], ["doctor"], ["verdict"], ["twin"], ["machine-panel"], ["runtime"]] },
  {
    name: "measurements",
    steps: [["benchmark"], ["arena", "nivalune"], ["recommendation"], ["autopilot", "field-test", "private-tests"], ["flight-recorder", "chat"]],
  },
  {
    name: "proofs, passport, reports, evidence",
    steps: [["release"], ["evidence"], ["readiness"], ["proof"], ["passport"], ["local-exports"], ["history", "local-history"]],
  },
  { name: "account, commons, image, MCP, lane", steps: [["commons", "image", "mcp"], ["account"], ["beta"], ["lane"]] },
  { name: "agents, workstack, Tolvenar", steps: [["agents", "workstack"], ["tolvenar"], ["router"]] },
  { name: "journey", steps: [["journey"]] },
  { name: "automation", steps: [["automation"]] },
  {
    name: "composition",
    steps: [["main.js", "features.js", "hand-ins.js", "mounts.js", "page-backend.js", "start-steps.js", "startup.js", "wiring.js", "wiring-delegated.js", "wiring-direct.js"]],
  },
];
