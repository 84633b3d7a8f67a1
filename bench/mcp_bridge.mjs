// See mcp_bridge.sh. One SDK client, sequential calls, against our bridge
// (opened by the C++ harness; a session takes 240 requests, so several are
// opened in turn) and against the SDK's own JSON-response example server.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { connect, measure as measureSessions, startHarness as startSessions } from "./mcp_sdk_timing.mjs";

const buildDir = resolve(process.argv[2] ?? "build-release");
const harness = join(buildDir, "bench", "mcp_bridge_harness");
const calls = Number(process.env.CALLS ?? 2000);
const perSession = 230; // initialize, the initialized notice and the stream probe take the rest
if (!existsSync(harness)) {
  console.log(`build ${harness} first`);
  process.exit(1);
}

const startHarness = (args = []) => startSessions(harness, args);
const measure = (count, renew, call) => measureSessions(count, perSession, renew, call);

function line(label, ours, peer, peerLabel) {
  const ms = (v) => `${v.toFixed(3)} ms`;
  console.log(
    `${label}: ours p50 ${ms(ours.p50)} p99 ${ms(ours.p99)} ${ours.perSecond.toFixed(0)}/s; ` +
      `${peerLabel} p50 ${ms(peer.p50)} p99 ${ms(peer.p99)} ${peer.perSecond.toFixed(0)}/s; ` +
      `ratios ours/peer p50 ${(ours.p50 / peer.p50).toFixed(2)} p99 ${(ours.p99 / peer.p99).toFixed(2)} ` +
      `throughput ${(ours.perSecond / peer.perSecond).toFixed(2)}`,
  );
}

// Small calls: our status tool against the example server's greet tool.
const small = startHarness();
const ours = await measure(
  calls,
  async () => {
    const { base_url, token } = await small.open();
    return connect(`${base_url}/mcp`, { Authorization: `Bearer ${token}` });
  },
  (client) => client.callTool({ name: "kelvanor_get_tarvelo_status", arguments: {} }),
);
await small.stop();

const require = createRequire(import.meta.url);
const sdkRoot = resolve(require.resolve("@modelcontextprotocol/sdk/client/index.js"), "../../..");
const example = spawn(process.execPath, [join(sdkRoot, "esm/examples/server/jsonResponseStreamableHttp.js")], {
  stdio: ["ignore", "pipe", "inherit"],
});
// The server logs every session: its output is read to the end, not only
// until it listens.
await new Promise((ready) => {
  example.stdout.on("data", (chunk) => {
    if (String(chunk).includes("listening")) ready();
  });
});
const peer = await measure(
  calls,
  () => connect("http://127.0.0.1:3000/mcp"),
  (client) => client.callTool({ name: "greet", arguments: { name: "bench" } }),
);
example.kill();
line(`small tools/call, ${calls} sequential calls`, ours, peer, "SDK example");

// A 1 MiB snapshot: the passport tool against the prepared /v1 document.
const large = startHarness(["1000000"]);
const heavy = Math.min(calls, 400);
let bridge = null;
const passport = await measure(
  heavy,
  async () => {
    bridge = await large.open();
    return connect(`${bridge.base_url}/mcp`, { Authorization: `Bearer ${bridge.token}` });
  },
  (client) => client.callTool({ name: "kelvanor_get_capability_passport", arguments: {} }),
);
const document = await measure(
  heavy,
  async () => {
    bridge = await large.open();
    return { close: async () => {} };
  },
  async () => {
    const reply = await fetch(`${bridge.base_url}/v1/capabilities`, {
      headers: { Authorization: `Bearer ${bridge.token}` },
    });
    await reply.arrayBuffer();
  },
);
await large.stop();
line(`1 MiB snapshot, ${heavy} sequential calls, passport tool vs GET /v1/capabilities`, passport, document, "GET");
