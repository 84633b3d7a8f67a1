// The runtime probe block's pure rules: the typed port, the summary of the
// probe document, the memory label and the block's view.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { demoImageRuntimeProbe, imageRuntimeProbeSummary, imageRuntimeProbeView, isProbePort, portFromFieldText, runtimeMemoryLabel } from "../../src/app/image/probe-text.js";

describe("the port field", () => {
  test("text to port, and which ports a probe accepts", () => {
    const cases = [
      ["8188", 8188, true],
      [" 8190 ", 8190, true],
      ["", 0, false],
      ["   ", 0, false],
      ["81.5", 0, false],
      ["81,5", 0, false],
      ["8 188", 8188, true],
      ["abc", 0, false],
      ["0", 0, false],
      ["70000", 70000, false],
      ["65535", 65535, true],
      [null, 8188, true],
    ];
    for (const [text, port, accepted] of cases) {
      assert.equal(portFromFieldText(text), port, String(text));
      assert.equal(isProbePort(port), accepted, String(text));
    }
  });
});

describe("memory label", () => {
  test("gigabytes with one decimal, a trailing .0 dropped", () => {
    const cases = [
      [17171480576, "16 Go"],
      [14900000000, "13,9 Go"],
      [0, "0 Go"],
      [null, "non mesurée"],
      [undefined, "non mesurée"],
      [-1, "non mesurée"],
      ["abc", "non mesurée"],
    ];
    for (const [bytes, label] of cases) assert.equal(runtimeMemoryLabel(bytes), label, String(bytes));
  });
});

describe("probe summary and view", () => {
  test("the demo probe is detected and drawn with its first device", () => {
    const summary = imageRuntimeProbeSummary(demoImageRuntimeProbe(8188));
    assert.equal(summary.status, "detected");
    const view = imageRuntimeProbeView({ probe: summary, error: "" });
    assert.equal(view.className, "image-runtime-probe-box is-detected");
    assert.deepEqual(view.facts, [
      ["Version", "0.3.50"],
      ["Périphérique", "cuda:0 NVIDIA GeForce RTX 4080 SUPER"],
      ["VRAM libre", "13,9 Go / 16 Go"],
      ["Réponse", "14 ms · lecture seule"],
    ]);
  });

  test("defaults, caps and the not-detected view", () => {
    const summary = imageRuntimeProbeSummary({
      schema_version: "kelvanor.comfyui_runtime_probe.v1",
      status: "maybe",
      endpoint: { host_class: "lan", port: 8188, path: "/prompt", method: "POST" },
      devices: Array(10).fill({}),
      evidence: { argv_discarded: true, runtime_observed: "yes" },
    });
    assert.equal(summary.status, "not_detected");
    assert.deepEqual([summary.endpoint.host_class, summary.endpoint.path, summary.endpoint.method], ["unknown", "", ""]);
    assert.equal(summary.devices.length, 8);
    assert.equal(summary.devices[0].name, "Périphérique non nommé");
    assert.equal(summary.devices[0].device_type, "unknown");
    assert.equal(summary.evidence.argv_discarded, true);
    assert.equal(summary.evidence.runtime_observed, false);
    assert.equal(summary.runtime, null);
    const view = imageRuntimeProbeView({ probe: summary, error: "" });
    assert.equal(view.className, "image-runtime-probe-box is-not_detected");
    assert.deepEqual(view.facts[0], ["Port", "8188"]);
    assert.equal(imageRuntimeProbeSummary({ schema_version: "other" }), null);
  });

  test("a detected device without memory figures and an error view", () => {
    const doc = demoImageRuntimeProbe(8188);
    doc.devices = [{ name: "cpu", device_type: "cpu" }];
    const view = imageRuntimeProbeView({ probe: imageRuntimeProbeSummary(doc), error: "" });
    assert.deepEqual(view.facts[2], ["VRAM libre", "non mesurée / non mesurée"]);
    assert.equal(imageRuntimeProbeView({ probe: null, error: "Boom" }).className, "image-runtime-probe-box is-error");
    assert.equal(imageRuntimeProbeView({ probe: null, error: "" }).className, "image-runtime-probe-box empty");
  });
});
