// @ts-check
// The page's floors, from the ground up. A file imports only from its own
// floor or below, so a reader knows which way a feature may lean and a
// change to a panel reaches only the floors above it. Each entry is a folder
// or a file directly under src/app. What a lower floor needs from a higher
// one is handed in where the page is composed, never imported. The lint
// (eslint.config.mjs) refuses an import that climbs and a file that stands
// on no floor.

/** @type {ReadonlyArray<{ name: string, entries: ReadonlyArray<string> }>} */
export const PAGE_FLOORS = [
  {
    name: "shell and store",
    entries: [
      "shell",
      "bootstrap-core.js",
      "bootstrap.js",
      "constants.js",
      "escape.js",
      "feature-functions.js",
      "not-built.js",
      "page-facts.js",
      "page-slices.js",
      "page-store.js",
      "floors.js",
    ],
  },
  { name: "machine and models", entries: ["machine", "doctor", "twin", "verdict", "ollama", "runtime"] },
  {
    name: "measurements",
    entries: ["benchmark", "recommendation", "arena", "autopilot", "flight-recorder", "field-test", "private-tests", "chat", "nivalune"],
  },
  {
    name: "proofs, passport, reports, evidence",
    entries: ["proof", "passport", "readiness", "evidence", "history", "local-history", "local-exports", "release"],
  },
  { name: "account, commons, image, MCP, lane", entries: ["account", "commons", "image", "mcp", "lane", "beta"] },
  { name: "agents, workstack, Tolvenar", entries: ["agents", "workstack", "tolvenar", "router"] },
  { name: "journey", entries: ["journey"] },
  { name: "automation", entries: ["automation"] },
  { name: "composition", entries: ["main.js", "features.js", "hand-ins.js", "mounts.js", "page-backend.js", "startup.js", "wiring.js", "wiring-delegated.js", "wiring-direct.js"] },
];
