// @ts-check
// The local MCP server as the page last knew it (memory only): the start-up
// polls and the passport read it.
import { pageStore } from "../page-store.js";
import { readCapabilityPassport } from "../readiness/passport-live.js";

const writer = pageStore.writer("localCapabilityBridge");

// The server as the backend last answered it: started, or its status
// merged in (null once it has stopped).
/** @param {object | null} record */
export function recordBridge(record) {
  writer.set(record ?? null);
}

// A server the backend has just started: its reply, tied to the passport it
// serves; its token lives in memory only.
/** @param {object} reply */
export function recordStartedBridge(reply) {
  writer.set({ ...reply, passport_digest: String(readCapabilityPassport()?.integrity?.digest ?? ""), token_persisted: false });
}

// A lane action made the passport the server was started on stale: the
// server goes on serving the snapshot it started with, said so in its panel,
// until the user stops it or it expires.
export function keepBridgePastPassport() {
  const record = readLocalCapabilityBridge();
  if (record) writer.set({ ...record, kept_past_passport: true });
}

// No server: it failed to start, was stopped, or what it served is gone.
export function forgetBridge() {
  writer.set(null);
}

// The local MCP server as the page last knew it, null before.
/** @returns {Record<string, any> | null} */
export function readLocalCapabilityBridge() {
  return pageStore.slice("localCapabilityBridge").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchLocalCapabilityBridge(view) {
  return pageStore.slice("localCapabilityBridge").subscribe(view);
}
