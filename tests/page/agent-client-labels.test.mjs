// The agent clients offered by the bridge and the lane are named for the
// system they run on: the scanned one, and Linux (this program's) before a
// scan; a Linux machine is never offered a Windows client.
import assert from "node:assert/strict";
import { test } from "node:test";
import { agentClientLabels } from "../../src/app/mcp/client-config.js";
import { localActionClientOptionTexts } from "../../src/app/lane/lane-text.js";

test("client names follow the scanned system, Linux before a scan, the same in the bridge and the lane", () => {
  const cases = [
    [null, { codex: "Codex Linux", claude: "Claude Code Linux" }],
    [{ os_name: "Debian GNU/Linux 12 (bookworm)" }, { codex: "Codex Linux", claude: "Claude Code Linux" }],
    [{ os_name: "Linux (demo)" }, { codex: "Codex Linux", claude: "Claude Code Linux" }],
    [{ os_name: "Windows 11 Pro" }, { codex: "Codex Windows", claude: "Claude Code Windows" }],
  ];
  for (const [scan, labels] of cases) {
    assert.deepEqual(agentClientLabels(scan), labels, scan?.os_name ?? "no scan");
    assert.deepEqual(localActionClientOptionTexts(scan), { ...labels, other: "Autre client MCP local" }, scan?.os_name ?? "no scan");
  }
});
