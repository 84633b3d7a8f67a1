// @ts-check
// The local MCP server as the page last knew it (memory only): the start-up
// polls and the passport read it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("localCapabilityBridge");

// The server as the backend last answered it: started, or its status
// merged in (null once it has stopped).
/** @param {object | null} record */
export function recordBridge(record) {
  writer.set(record ?? null);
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
