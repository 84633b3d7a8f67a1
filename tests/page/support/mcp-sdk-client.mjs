// Command-line MCP client for the backend's bridge test, on the official SDK's
// Streamable HTTP transport:
//   node mcp-sdk-client.mjs URL TOKEN
// lists the tools, calls each one, reads each resource and prints a JSON
// report of what it saw (tool names, and whether texts and structured content
// agree).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { isDeepStrictEqual } from "node:util";

const [url, token] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "kelvanor-bridge-test", version: "1.0.0" });
await client.connect(transport);

const report = { server: client.getServerVersion(), tools: [], structured_matches_text: [], resources: {} };
const texts = {};
for (const tool of (await client.listTools()).tools) {
  report.tools.push(tool.name);
  const result = await client.callTool({ name: tool.name, arguments: {} });
  texts[tool.name] = result.content[0].text;
  report.structured_matches_text.push(
    result.isError === false && isDeepStrictEqual(JSON.parse(result.content[0].text), result.structuredContent),
  );
}
for (const resource of (await client.listResources()).resources) {
  const read = await client.readResource({ uri: resource.uri });
  report.resources[resource.uri] = read.contents[0].text;
}
report.resource_texts_match = {
  "kelvanor://passport/current": report.resources["kelvanor://passport/current"] === texts.kelvanor_get_capability_passport,
  "kelvanor://models/installed": report.resources["kelvanor://models/installed"] === texts.kelvanor_list_installed_models,
  "kelvanor://recommendation/current":
    report.resources["kelvanor://recommendation/current"] === texts.kelvanor_get_model_recommendation,
  "kelvanor://drelmont/handoff": report.resources["kelvanor://drelmont/handoff"] === texts.kelvanor_get_drelmont_handoff,
};
delete report.resources;
await client.close();
process.stdout.write(`${JSON.stringify(report)}\n`);
