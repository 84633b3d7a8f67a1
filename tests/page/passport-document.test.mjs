// The capability passport built by the page: its member order and fixed
// blocks, the seal and the page check (a changed member fails, a reordered
// document keeps its digest), the panel's three states and the Markdown.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { canonicalJson } from "../../src/modules/benchmark-proof-engine/canonical.js";
import {
  SCAN_REQUIRED,
  capabilityPassportDocument,
  capabilityPassportFileName,
  capabilityPassportJson,
  verifyCapabilityPassportIntegrity,
} from "../../src/app/passport/passport-document.js";
import { capabilityPassportMarkdown, capabilityPassportPanelView } from "../../src/app/passport/passport-text.js";
import { PASSPORT_SCAN, pageSha256Hex, passportDocument, sealedPassport } from "./support/passport-fixture.mjs";

const reversed = (value) => {
  if (Array.isArray(value)) return value.map(reversed);
  if (value && typeof value === "object") return Object.fromEntries(Object.entries(value).reverse().map(([key, item]) => [key, reversed(item)]));
  return value;
};

describe("passport document", () => {
  test("members in order, 29 capabilities, 21 privacy flags, 20 limitations", () => {
    const document = passportDocument();
    assert.deepEqual(Object.keys(document).slice(0, 14), [
      "schema",
      "document_kind",
      "passport_version",
      "generated_at",
      "source_revision",
      "issuer",
      "binding",
      "machine",
      "machine_provenance",
      "hardware_doctor",
      "runtime_readiness",
      "capabilities",
      "installed_models",
      "benchmark_proofs",
    ]);
    assert.deepEqual(Object.keys(document).slice(-5), ["drelmont_handoff", "interoperability", "privacy", "assurance", "limitations"]);
    assert.equal(Object.keys(document.capabilities).length, 29);
    assert.equal(Object.keys(document.privacy).length, 21);
    assert.ok(Object.values(document.privacy).every((flag) => flag === true));
    assert.equal(document.limitations.length, 20);
    assert.equal(document.generated_at, "2026-12-17T07:00:00.005Z");
    assert.equal(document.binding.os, "Linux 6.12");
    assert.deepEqual(document.machine_provenance, { ram_gb: "dmi", vram_gb: "nvidia-smi", storage_free_gb: "scan" });
    assert.deepEqual(document.installed_models, [{ ref: "qwen3:0.6b", size_gb: 0.52, runtime: "ollama" }]);
    assert.equal(document.benchmark_proofs.length, 1);
    assert.equal(document.capabilities.gpu_allocation_proven, true);
    assert.equal(document.capabilities.detect_wsl, false);
    assert.ok(!("integrity" in document));
  });

  test("machine fallbacks", () => {
    const cases = [
      [{ vram_gb: 0, gpu_category: "CPU-only", gpu_name: "" }, "Aucun GPU dédié déclaré"],
      [{ vram_gb: 4, gpu_name: "" }, "GPU non déterminé"],
    ];
    for (const [fields, gpu] of cases) {
      const scan = { ...PASSPORT_SCAN, ...fields, ram_gb: "", cpu_cores: "huit" };
      const document = capabilityPassportDocument({ scan, report: {}, now: 0 });
      assert.equal(document.machine.gpu, gpu);
      assert.equal(document.machine.ram_gb, null);
      assert.equal(document.machine.cpu_cores, null);
      assert.equal(document.binding.app_version, "0.1.1");
      assert.equal(document.binding.build_id, "unknown-build");
    }
    assert.throws(() => capabilityPassportDocument({ scan: null }), { message: SCAN_REQUIRED });
  });

  test("the seal: a changed member fails, reordering keeps the digest", async () => {
    const passport = await sealedPassport();
    assert.match(passport.integrity.digest, /^[0-9a-f]{64}$/);
    assert.equal(await verifyCapabilityPassportIntegrity(passport, pageSha256Hex), true);
    const changed = structuredClone(passport);
    changed.machine.cpu = "Autre CPU";
    assert.equal(await verifyCapabilityPassportIntegrity(changed, pageSha256Hex), false);
    assert.equal(await verifyCapabilityPassportIntegrity(reversed(passport), pageSha256Hex), true);
    const unsealed = structuredClone(passport);
    delete unsealed.integrity;
    assert.equal(await verifyCapabilityPassportIntegrity(unsealed, pageSha256Hex), false);
    assert.ok(canonicalJson(passport).includes('"elapsed_ms":12345678901234568'));
  });

  test("a later build differs only by its time and digest", async () => {
    const first = await sealedPassport();
    const later = await sealedPassport({ now: Date.UTC(2026, 11, 17, 7, 5, 0) });
    assert.equal(later.source_revision, first.source_revision);
    assert.notEqual(later.generated_at, first.generated_at);
    assert.notEqual(later.integrity.digest, first.integrity.digest);
  });

  test("copy text and file name", async () => {
    const passport = await sealedPassport();
    const json = capabilityPassportJson(passport);
    assert.ok(json.startsWith('{\n  "schema": "kelvanor.ai_capability_passport.v1",\n  "document_kind"'));
    assert.ok(json.endsWith("}\n"));
    assert.equal(capabilityPassportFileName(PASSPORT_SCAN), "kelvanor-ai-capability-snapshot-local-0123456789abcdef.json");
    assert.equal(capabilityPassportFileName(null), "kelvanor-ai-capability-snapshot-local.json");
  });
});

describe("passport panel and markdown", async () => {
  const passport = await sealedPassport();
  const cases = [
    [{ hasScan: false, passport: null, current: false }, "scan requis", false, false],
    [{ hasScan: true, passport: null, current: false }, "prêt à générer", true, false],
    [{ hasScan: true, passport, current: false }, "à régénérer", true, false],
    [{ hasScan: true, passport, current: true }, "cohérence vérifiée", true, true],
  ];
  for (const [input, state, generate, keep] of cases) {
    test(state, () => {
      const view = capabilityPassportPanelView(input);
      assert.equal(view.state, state);
      assert.equal(view.generate, generate);
      assert.equal(view.keep, keep);
    });
  }

  test("the current panel's cells and digest", () => {
    const view = capabilityPassportPanelView({ hasScan: true, passport, current: true });
    assert.deepEqual(view.cells, [
      ["Doctor", "77.5/100"],
      ["Runtime", "À mesurer"],
      ["Modèles", "1 installé(s)"],
    ]);
    const digest = passport.integrity.digest;
    assert.equal(view.digest, `SHA-256 ${digest.slice(0, 16)}…${digest.slice(-8)}`);
  });

  test("markdown", () => {
    assert.equal(
      capabilityPassportMarkdown(passport, false),
      "## Instantané de capacités IA\n\n- Non généré ou à régénérer après les dernières mesures.",
    );
    const lines = capabilityPassportMarkdown(passport, true).split("\n");
    assert.equal(lines.length, 12);
    assert.equal(lines[5], "- Runtime: untested");
    assert.equal(lines[6], "- IA Image: diagnostic non lancé");
    assert.equal(lines[8], `- SHA-256: ${passport.integrity.digest}`);
    assert.equal(lines[9], "- Upgrade Digital Twin: aucun scénario");
  });
});
