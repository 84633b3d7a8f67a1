// Shared by the MCP benchmarks: a C++ harness that opens loopback MCP
// sessions on demand, an SDK client connection, and sequential timed calls
// that open a fresh session whenever the current one has used its share.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

// A harness process and a function that opens its next session; each line
// it prints is one JSON object ({base_url, token} or {error}).
export function startHarness(harness, args = []) {
  const child = spawn(harness, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async open() {
      child.stdin.write("open\n");
      const { value } = await lines.next();
      const reply = JSON.parse(value);
      if (reply.error) throw new Error(reply.error);
      return reply;
    },
    stop() {
      child.stdin.end();
      return once(child, "exit");
    },
  };
}

export async function connect(url, headers = {}) {
  const client = new Client({ name: "kelvanor-bench", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } }));
  return client;
}

export function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Runs `count` timed calls of `call`; `renew` gives a fresh client once the
// current one has made `perSession` calls. `call` gets the client and the
// index of the call within its session.
export async function measure(count, perSession, renew, call) {
  const latencies = [];
  let client = await renew();
  let used = 0;
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    if (used === perSession) {
      await client.close();
      client = await renew();
      used = 0;
    }
    const t0 = performance.now();
    await call(client, used);
    latencies.push(performance.now() - t0);
    used++;
  }
  const seconds = (performance.now() - started) / 1000;
  await client.close();
  latencies.sort((a, b) => a - b);
  return { p50: percentile(latencies, 50), p99: percentile(latencies, 99), perSecond: count / seconds };
}
