// @ts-check
// The local MCP server as the page last knew it (memory only): the start-up
// polls and the passport read it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("localCapabilityBridge");

/** @param {object | null} record */
export function setLocalCapabilityBridge(record) {
  writer.set(record ?? null);
}
