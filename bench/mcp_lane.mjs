// See mcp_lane.sh. Lanes are opened by the C++ harness; a session takes 48
// prepares in its life, so both series run over many sessions, 48 calls each,
// so that both pay the same session changes.
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { connect, measure, startHarness } from "./mcp_sdk_timing.mjs";

const buildDir = resolve(process.argv[2] ?? "build-release");
const harness = join(buildDir, "bench", "mcp_lane_harness");
const calls = Number(process.env.CALLS ?? 960);
if (!existsSync(harness)) {
  console.log(`build ${harness} first`);
  process.exit(1);
}

const lanes = startHarness(harness);
async function openLane() {
  const { base_url, token } = await lanes.open();
  return connect(`${base_url}/mcp`, { Authorization: `Bearer ${token}` });
}
const exportTool = { name: "kelvanor_prepare_report_export", arguments: { format: "markdown" } };

const prepare = await measure(calls, 48, openLane, (client) => client.callTool(exportTool));

let requestId = null;
const get = await measure(
  calls,
  48,
  async () => {
    const client = await openLane();
    requestId = (await client.callTool(exportTool)).structuredContent.request_id;
    return client;
  },
  (client) => client.callTool({ name: "kelvanor_get_action_request", arguments: { request_id: requestId } }),
);
await lanes.stop();

const ms = (v) => `${v.toFixed(3)} ms`;
console.log(
  `${calls} sequential calls, 2 MiB frozen report: ` +
    `kelvanor_prepare_report_export p50 ${ms(prepare.p50)} p99 ${ms(prepare.p99)}; ` +
    `kelvanor_get_action_request p50 ${ms(get.p50)} p99 ${ms(get.p99)}; ` +
    `ratios prepare/get p50 ${(prepare.p50 / get.p50).toFixed(2)} p99 ${(prepare.p99 / get.p99).toFixed(2)} ` +
    `(aim: under 3)`,
);
