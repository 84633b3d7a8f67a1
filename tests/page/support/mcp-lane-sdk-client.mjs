// Command-line MCP client for the backend's action lane test, on the official
// SDK's Streamable HTTP transport:
//   node mcp-lane-sdk-client.mjs URL TOKEN MODEL
// lists the tools, prepares a benchmark of MODEL, reads the request back and
// cancels it, and prints a JSON report of what it saw.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { isDeepStrictEqual } from "node:util";

const [url, token, model] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "kelvanor-lane-test", version: "1.0.0" });
await client.connect(transport);

const report = { server: client.getServerVersion(), tools: [], steps: [], texts_match: true };
for (const tool of (await client.listTools()).tools) report.tools.push(tool.name);

async function step(name, args) {
  const result = await client.callTool({ name, arguments: args });
  report.texts_match &&= result.isError === false && isDeepStrictEqual(JSON.parse(result.content[0].text), result.structuredContent);
  const view = result.structuredContent;
  report.steps.push({ tool: name, state: view.state, request_id: view.request_id, target: view.plan.target });
  return view;
}
const prepared = await step("kelvanor_prepare_benchmark", { model });
await step("kelvanor_get_action_request", { request_id: prepared.request_id });
await step("kelvanor_cancel_action_request", { request_id: prepared.request_id });
try {
  await client.callTool({ name: "kelvanor_cancel_action_request", arguments: { request_id: prepared.request_id } });
  report.second_cancel = "accepted";
} catch (error) {
  report.second_cancel = error.message;
}
await client.close();
process.stdout.write(`${JSON.stringify(report)}\n`);
