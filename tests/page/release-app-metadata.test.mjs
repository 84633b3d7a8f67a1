// The start-up chain's pure parts: the manifest line and the content
// signals' top labels.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEMO_BUILD_INFO, FAILED_BUILD_INFO, desktopManifestLine } from "../../src/app/release/app-metadata-text.js";
import { topSignalLabels } from "../../src/app/verdict/catalog.js";

describe("desktop manifest line", () => {
  const manifest = {
    ok: true,
    current_version: "0.1.0",
    catalog_version: "cat-3",
    content_signals_version: "sig-2",
    features: { sync_machine: true, share_report: true, sarvolen_export: false, obsidian_vault_export: true, feedback: true },
  };
  const cases = [
    ["a candidate build with every part", { app_version: "0.1.2", channel: "rc" }, manifest, "Application 0.1.2 - candidat de test - catalogue cat-3 - signaux sig-2 - sync + rapport + Obsidian"],
    ["the manifest's version without a build", null, manifest, "Application 0.1.0 - catalogue cat-3 - signaux sig-2 - sync + rapport + Obsidian"],
    ["empty parts are dropped", DEMO_BUILD_INFO, { features: { sync_machine: "yes" } }, "Application 0.1.1"],
    ["nothing at all", null, null, "Application 0.1.0"],
  ];
  for (const [name, buildInfo, doc, line] of cases) {
    test(name, () => assert.equal(desktopManifestLine(buildInfo, doc), line));
  }

  test("the fallback identities", () => {
    assert.deepEqual(FAILED_BUILD_INFO, { app_version: "0.1.1", channel: "beta", build_id: "unknown-build", source_commit: "", target_os: "", target_arch: "" });
    assert.equal(DEMO_BUILD_INFO.build_id, "browser-demo");
  });
});

describe("top signal labels", () => {
  const cases = [
    ["not a list", { models: [] }, undefined, []],
    ["label, else key, else signal; the count unless zero", [{ label: "Qwen", count: 252 }, { key: "ram", count: 0 }, {}, null], undefined, ["Qwen (252)", "ram", "signal", "signal"]],
    ["four by default", [1, 2, 3, 4, 5].map((n) => ({ key: `k${n}` })), undefined, ["k1", "k2", "k3", "k4"]],
    ["a given limit", [{ label: "a" }, { label: "b" }], 1, ["a"]],
  ];
  for (const [name, items, limit, expected] of cases) {
    test(name, () => assert.deepEqual(topSignalLabels(items, limit), expected));
  }
});
