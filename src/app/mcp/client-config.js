// @ts-check
import { nativeSystemName } from "../machine/scan-facts.js";

// The two agent clients offered to connect, by the selects' option values,
// named for the system they run on: the scanned one, and before a scan the
// one this program is built for, so a Linux machine is never offered a
// Windows client.
/** @param {unknown} scan @returns {{ codex: string, claude: string }} */
export function agentClientLabels(scan) {
  const system = agentClientSystem(scan);
  return { codex: `Codex ${system}`, claude: `Claude Code ${system}` };
}

// The same clients' ids, naming the same system as their labels. An id is
// only an identifier to the lane: requests and receipts kept with another
// system's id still read as they were.
/** @param {unknown} scan @returns {{ codex: string, claude: string }} */
export function agentClientIds(scan) {
  const system = agentClientSystem(scan).toLowerCase();
  return { codex: `codex-${system}`, claude: `claude-code-${system}` };
}

function agentClientSystem(scan) {
  return scan ? nativeSystemName(scan) : "Linux";
}

// The configuration an MCP client needs to reach one of the page's loopback
// servers: Claude Code's JSON or Codex's TOML. Neither holds the token: the
// client reads it from the named environment variable.
export function mcpClientConfigText({ client, server, url, tokenVariable }) {
  if (client === "claude") {
    const config = {
      mcpServers: {
        [server]: {
          type: "http",
          url,
          headers: { Authorization: `Bearer \${${tokenVariable}}` },
        },
      },
    };
    return `${JSON.stringify(config, null, 2)}\n`;
  }
  return [
    `[mcp_servers.${server}]`,
    `url = ${JSON.stringify(url)}`,
    `bearer_token_env_var = "${tokenVariable}"`,
    "enabled = true",
    "required = false",
    'default_tools_approval_mode = "writes"',
    "",
  ].join("\n");
}
