// The image readiness and hand-off blocks' pure rules: what the page sends
// for a scan, how it normalises what comes back, and the words it shows.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  handoffPlanBoundaryText,
  handoffSystemTexts,
  imageInstallHandoffBadge,
  imageInstallHandoffRequest,
  imageInstallHandoffSummary,
  comfyuiProbedGpu,
  imageReadinessRequest,
  imageReadinessStatusClass,
  imageReadinessStatusLabel,
  imageReadinessSummary,
  isHandoffCancellation,
  readinessBoundaryText,
  supportLevelLabel,
} from "../../src/app/image/readiness-text.js";
import { demoImageInstallHandoff, demoImageReadiness } from "../../src/app/automation/image-readiness-demo.js";

const SCAN = {
  os_name: "Windows 11 Pro",
  ram_gb: 32,
  gpu_name: "",
  gpu_vendor: null,
  gpu_category: "dedicated",
  vram_gb: 12,
  unified_memory: "true",
  storage_free_gb: 120,
  raw_scan: { gpu_probe: { name: "NVIDIA GeForce RTX 4070", vendor: "NVIDIA", driver_version: "560.94", cuda_version: "", vram_confidence: "nvidia-smi" } },
};

describe("requests built from the scan", () => {
  test("fields come in the backend's order, probe values fill the gaps", () => {
    const request = imageReadinessRequest(SCAN);
    assert.deepEqual(Object.keys(request), [
      "os_name", "ram_gb", "gpu_name", "gpu_vendor", "gpu_category", "vram_gb", "unified_memory",
      "storage_free_gb", "driver_version", "cuda_version", "rocm_version", "kernel_driver", "vram_confidence",
    ]);
    assert.equal(request.gpu_name, "NVIDIA GeForce RTX 4070");
    assert.equal(request.gpu_vendor, "NVIDIA");
    assert.equal(request.driver_version, "560.94");
    assert.equal(request.cuda_version, null);
    assert.equal(request.unified_memory, false, "only exactly true counts");
    assert.equal(imageReadinessRequest({ ...SCAN, unified_memory: true }).unified_memory, true);
  });

  test("figures stay only when finite", () => {
    for (const [value, expected] of [[NaN, null], ["", null], [null, null], [undefined, null], [Infinity, null], ["12", 12], [0, 0], [8, 8]]) {
      assert.equal(imageReadinessRequest({ vram_gb: value }).vram_gb, expected, String(value));
    }
  });

  test("no scan at all gives nulls, and the hand-off takes seven of the fields", () => {
    const request = imageReadinessRequest(null);
    assert.equal(Object.values(request).filter((value) => value !== null).length, 1);
    assert.deepEqual(imageInstallHandoffRequest(SCAN), {
      os_name: "Windows 11 Pro",
      gpu_name: "NVIDIA GeForce RTX 4070",
      gpu_vendor: "NVIDIA",
      vram_gb: 12,
      storage_free_gb: 120,
      driver_version: "560.94",
      cuda_version: null,
    });
  });
});

describe("what ComfyUI's probe confirms", () => {
  const device = (fields) => ({ name: "cuda:0 NVIDIA GeForce RTX 3060 : cudaMallocAsync", device_type: "cuda", vram_total_bytes: 12884901888, ...fields });
  const probe = (devices, status = "detected") => ({ schema_version: "kelvanor.comfyui_runtime_probe.v1", status, devices });
  const cases = [
    ["a CUDA device: torch's prefix and allocator dropped, whole gigabytes", probe([device({})]), { name: "NVIDIA GeForce RTX 3060", vram_gb: 12 }],
    ["11.6 GiB rounds as the scan rounds", probe([device({ vram_total_bytes: 11.6 * 1024 ** 3 })]), { name: "NVIDIA GeForce RTX 3060", vram_gb: 12 }],
    ["the CPU and Apple's shared memory are no GPU", probe([device({ name: "cpu", device_type: "cpu" }), device({ name: "mps", device_type: "mps" })]), null],
    ["a CPU device first, the GPU after it", probe([device({ name: "cpu", device_type: "cpu" }), device({ name: "xpu:0 Intel Arc A770", device_type: "xpu" })]), { name: "Intel Arc A770", vram_gb: 12 }],
    ["an unnamed device still tells its memory", probe([device({ name: "Périphérique non nommé" })]), { name: null, vram_gb: 12 }],
    ["no memory reported", probe([device({ vram_total_bytes: null })]), { name: "NVIDIA GeForce RTX 3060", vram_gb: null }],
    ["a probe that found nothing", probe([device({})], "not_detected"), null],
    ["no probe", null, null],
  ];
  for (const [name, given, expected] of cases) test(name, () => assert.deepEqual(comfyuiProbedGpu(given), expected));

  test("the probe fills what the scan could not tell, never what it told, and only in the verdict", () => {
    const rtx = probe([device({})]);
    const untold = imageReadinessRequest({ os_name: "Debian GNU/Linux", raw_scan: {} }, rtx);
    assert.deepEqual([untold.gpu_name, untold.vram_gb], ["NVIDIA GeForce RTX 3060", 12]);
    const told = imageReadinessRequest({ gpu_name: "NVIDIA GeForce RTX 4070", vram_gb: 8 }, rtx);
    assert.deepEqual([told.gpu_name, told.vram_gb], ["NVIDIA GeForce RTX 4070", 8]);
    // The hand-off is planned again from the scan at launch: it keeps the scan's facts.
    assert.equal(imageInstallHandoffRequest({ raw_scan: {} }, rtx).vram_gb, null);
  });
});

describe("summaries", () => {
  test("a document of another schema has no summary", () => {
    assert.equal(imageReadinessSummary({ schema_version: "other" }), null);
    assert.equal(imageReadinessSummary(null), null);
    assert.equal(imageInstallHandoffSummary({ schema_version: "kelvanor.image_readiness.v1" }), null);
  });

  test("readiness defaults, flags and list caps", () => {
    const summary = imageReadinessSummary({
      schema_version: "kelvanor.image_readiness.v1",
      checks: [{ key: "gpu" }, {}, 3, {}, {}, {}, {}, {}],
      limits: Array(9).fill("x"),
      installation_available: "true",
      evidence: { compatibility_is_estimate: 0 },
    });
    assert.equal(summary.status, "unknown");
    assert.equal(summary.headline, "Diagnostic IA Image");
    assert.equal(summary.installation_path.label, "Parcours à déterminer");
    assert.equal(summary.checks.length, 6);
    assert.deepEqual(summary.checks[0], { key: "gpu", label: "gpu", status: "unknown", detail: "" });
    assert.equal(summary.checks[1].label, "Signal");
    assert.equal(summary.limits.length, 6);
    assert.equal(summary.installation_available, false);
    assert.equal(summary.evidence.compatibility_is_estimate, true);
    assert.equal(summary.evidence.source, "local_hardware_scan");
  });

  test("hand-off defaults keep numbers as numbers or null", () => {
    const summary = imageInstallHandoffSummary({ schema_version: "kelvanor.image_install_handoff.v1", preflight: { dedicated_vram_gb: "12", network_required: 0 }, boundaries: { browser_handoff_only: true } });
    assert.equal(summary.status, "review_required");
    assert.equal(summary.action_label, "Téléchargement indisponible");
    assert.equal(summary.preflight.dedicated_vram_gb, 12);
    assert.equal(summary.preflight.storage_free_gb, null);
    assert.equal(summary.preflight.storage_minimum_gb, 15);
    assert.equal(summary.preflight.network_required, true);
    assert.equal(Object.keys(summary.boundaries).length, 8);
    assert.equal(summary.boundaries.browser_handoff_only, true);
  });
});

describe("labels", () => {
  test("readiness badge and tone", () => {
    const cases = [
      ["ready", "prête pour commencer", "ok"],
      ["conditional", "sous conditions", "warn"],
      ["constrained", "machine contrainte", "bad"],
      ["cpu_only", "CPU seulement", "bad"],
      ["unknown", "à confirmer", ""],
      ["toString", "à confirmer", ""],
    ];
    for (const [status, label, tone] of cases) {
      assert.equal(imageReadinessStatusLabel(status), label, status);
      assert.equal(imageReadinessStatusClass(status), tone, status);
    }
  });

  test("support levels and hand-off badges", () => {
    assert.equal(supportLevelLabel("official_beta"), "Officiel · bêta");
    assert.equal(supportLevelLabel("hardware_dependent"), "Dépend du matériel");
    assert.equal(supportLevelLabel("community_only_path"), "community only path");
    assert.equal(supportLevelLabel(""), "À déterminer");
    assert.deepEqual(imageInstallHandoffBadge("guide_only"), { label: "guide requis", tone: "" });
    assert.deepEqual(imageInstallHandoffBadge("blocked"), { label: "bloqué", tone: "bad" });
    assert.deepEqual(imageInstallHandoffBadge("other"), { label: "à vérifier", tone: "" });
  });

  test("boundary lines", () => {
    assert.equal(
      readinessBoundaryText({ evidence: { support_checked_on: "2026-08-08" } }),
      "Installation dans l'app : indisponible dans ce candidat · benchmark image : non mesuré · matrice officielle vérifiée le 08/08/2026.",
    );
    assert.match(readinessBoundaryText({ evidence: { support_checked_on: "8 août" } }), /date de matrice non confirmée\.$/);
    assert.equal(handoffPlanBoundaryText(false), "Relais officiel bloqué ou remplacé par un guide · aucune modification du système.");
    assert.ok(isHandoffCancellation("image_install_handoff_cancelled_by_user: téléchargement officiel annulé"));
    assert.ok(!isHandoffCancellation("Fenêtre native Kelvanor indisponible."));
  });
});

describe("demo documents", () => {
  const vendorOf = (scan) => (String(scan?.raw_scan?.gpu_probe?.vendor ?? scan?.gpu_vendor ?? "").toLowerCase().includes("nvidia") ? "nvidia" : "");

  test("a Windows NVIDIA demo machine is ready and eligible", () => {
    const scan = { ...SCAN, unified_memory: false };
    const report = demoImageReadiness(scan, vendorOf);
    assert.equal(report.status, "ready");
    assert.equal(report.installation_path.key, "comfyui_desktop_windows_nvidia");
    assert.equal(report.evidence.source, "browser_fixture_hardware_scan");
    assert.equal(report.summary, "NVIDIA GeForce RTX 4070, 12 Go de VRAM. La performance reste à mesurer sur un premier rendu.");
    const plan = demoImageInstallHandoff(scan, vendorOf);
    assert.equal(plan.status, "eligible");
    assert.equal(plan.action_available, true);
    assert.equal(plan.warnings.length, 2);
  });

  test("a Linux demo machine gets a guide", () => {
    const scan = { ...SCAN, os_name: "Debian GNU/Linux 12" };
    assert.equal(demoImageReadiness(scan, vendorOf).installation_path.detail, "Le parcours Linux reste manuel.");
    const plan = demoImageInstallHandoff(scan, vendorOf);
    assert.equal(plan.status, "guide_only");
    assert.equal(plan.action_label, "Téléchargement indisponible");
  });

  test("an unknown machine is an unknown verdict with the review path", () => {
    const report = demoImageReadiness({}, () => "");
    assert.equal(report.status, "unknown");
    assert.equal(report.installation_path.key, "comfyui_manual_review");
    assert.deepEqual(report.checks.map((check) => check.status), ["unknown", "unknown", "unknown", "warn"]);
    assert.equal(demoImageInstallHandoff({}, () => "").preflight.gpu_name, "GPU non confirmé");
  });
});

// On Linux the hand-off never names the Windows road: its guide summary and
// closing sentence say what happens here; other statuses keep their texts.
test("the hand-off's sentences follow the scanned system", () => {
  const guide = { status: "guide_only", summary: "Cette configuration ne correspond pas au parcours Desktop Windows NVIDIA borné." };
  const blocked = { status: "blocked", summary: "Libérez de l'espace disque puis relancez le scan avant de continuer." };
  const cases = [
    [guide, "Linux", "Sous Linux, ComfyUI s'installe avec le guide officiel : aucun relais Desktop automatique."],
    [blocked, "Linux", blocked.summary],
    [guide, "Windows", guide.summary],
  ];
  for (const [plan, system, summary] of cases) {
    const words = handoffSystemTexts(plan, system);
    assert.equal(words.summary, summary, `${system} ${plan.status}`);
    assert.equal(words.closing.includes("Windows"), system === "Windows", words.closing);
  }
  assert.ok(!JSON.stringify(handoffSystemTexts(guide, "Linux")).includes("Windows"));
});
