// The signed proof folder section (its rows, the busy lock, the answers it
// accepts and the file size bounds), the Drelmont hand-off profile, and the
// printable decision sheet (metric bars, excerpts, the twin's no-buy).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  MAX_PROOF_IMPORT_BYTES,
  checkedExportAnswer,
  checkedVerification,
  exportDigest,
  proofExportReceiptIsCurrent,
  proofExportView,
  proofFileSizeAccepted,
} from "../../src/app/proof/export-panel-text.js";
import { drelmontBridgeMarkdown, drelmontPanelLines, drelmontReadinessProfile } from "../../src/app/passport/drelmont-profile.js";
import { buildReadinessReport } from "../../src/app/readiness/report.js";
import { pdfExcerpt, pdfMetricBar, premiumReportHtml } from "../../src/app/readiness/print-report.js";

const DIGEST = "0123456789abcdef".repeat(4);
const READY = { busy: false, error: "", verification: null, receipt: null, receiptCurrent: false, passportCurrent: true, chainVerified: true, native: true };

describe("proof export section", () => {
  const rows = [
    ["busy, above everything", { busy: true, error: "x" }, "vérification native", "Contrôle du dossier", true, true],
    ["an error", { error: "Signature du dossier invalide." }, "dossier refusé", "Preuve non valide", false, false],
    [
      "a verification from elsewhere",
      { verification: { schema: "kelvanor.proof_export_verification.v1", ledger_entries: 3, document_sha256: DIGEST, same_local_installation: false } },
      "signature valide",
      "Dossier intact · Ed25519",
      false,
      false,
    ],
    ["a current receipt", { receipt: { filename: "preuve.json" }, receiptCurrent: true }, "export relu et signé", "preuve.json", false, false],
    ["a stale passport", { passportCurrent: false }, "instantané requis", "Générez un instantané IA à jour", true, false],
    ["an unverified ledger", { chainVerified: false }, "Ledger requis", "Chargez et vérifiez Evidence Ledger", true, false],
    ["ready", {}, "prêt à exporter", "Passport + Evidence Ledger prêts", false, false],
    ["demo mode", { native: false }, "prêt à exporter", "Passport + Evidence Ledger prêts", true, true],
  ];
  for (const [name, input, state, heading, exportDisabled, verifyDisabled] of rows) {
    test(name, () => {
      const view = proofExportView({ ...READY, ...input });
      assert.equal(view.state, state);
      assert.equal(view.heading, heading);
      assert.equal(view.exportDisabled, exportDisabled);
      assert.equal(view.verifyDisabled, verifyDisabled);
    });
  }

  test("verification lines", () => {
    const view = proofExportView({ ...READY, verification: { schema: "kelvanor.proof_export_verification.v1", document_sha256: DIGEST, same_local_installation: true } });
    assert.equal(view.line, `0 entrée(s) · SHA-256 ${DIGEST.slice(0, 14)}…${DIGEST.slice(-8)}`);
    assert.equal(view.small, "clé reconnue sur cette installation · identité, matériel et notarisation Kelvanor non attestés.");
    assert.equal(exportDigest(""), "absent");
  });

  test("receipt currency follows the passport and the ledger", () => {
    const receipt = { schema: "kelvanor.proof_export_receipt.v1", status: "exported", passport_sha256: "p1", ledger_sha256: "l1" };
    const passport = { integrity: { digest: "p1" } };
    const ledger = { verification: { chain_valid: true }, integrity: { digest: "l1" } };
    assert.equal(proofExportReceiptIsCurrent(receipt, { passport, passportCurrent: true, ledger }), true);
    assert.equal(proofExportReceiptIsCurrent(receipt, { passport, passportCurrent: true, ledger: { ...ledger, integrity: { digest: "l2" } } }), false);
    assert.equal(proofExportReceiptIsCurrent(receipt, { passport, passportCurrent: false, ledger }), false);
    assert.equal(proofExportReceiptIsCurrent({ ...receipt, status: "cancelled" }, { passport, passportCurrent: true, ledger }), false);
  });

  test("the ledger handed back by the export is kept apart and makes its receipt current", () => {
    const receipt = { schema: "kelvanor.proof_export_receipt.v1", status: "exported", verified_after_write: true, passport_sha256: "p1", ledger_sha256: "signed" };
    const signed = { verification: { chain_valid: true }, integrity: { digest: "signed" } };
    const answer = checkedExportAnswer({ ...receipt, ledger: signed });
    assert.deepEqual(answer, { cancelled: false, receipt, ledger: signed });
    const passport = { integrity: { digest: "p1" } };
    // The page's copy of an empty ledger, sealed at another read.
    const before = { verification: { chain_valid: true }, integrity: { digest: "read-earlier" } };
    assert.equal(proofExportReceiptIsCurrent(answer.receipt, { passport, passportCurrent: true, ledger: before }), false);
    assert.equal(proofExportReceiptIsCurrent(answer.receipt, { passport, passportCurrent: true, ledger: answer.ledger }), true);
  });

  test("answers of the two commands", () => {
    const receipt = { schema: "kelvanor.proof_export_receipt.v1", status: "exported", verified_after_write: true };
    assert.deepEqual(checkedExportAnswer(receipt), { cancelled: false, receipt });
    assert.deepEqual(checkedExportAnswer({ ...receipt, status: "cancelled" }), { cancelled: true });
    assert.throws(() => checkedExportAnswer({ status: "exported" }), { message: "reçu natif incomplet" });
    assert.throws(() => checkedExportAnswer({ ...receipt, verified_after_write: "true" }), { message: "le fichier n’a pas été relu après écriture" });
    assert.throws(() => checkedVerification({ schema: "kelvanor.proof_export_verification.v1", valid: false }), { message: "signature native non valide" });
  });

  test("file size bounds", () => {
    assert.equal(MAX_PROOF_IMPORT_BYTES, 4_194_304);
    assert.deepEqual([0, 1, 4_194_304, 4_194_305].map(proofFileSizeAccepted), [false, true, true, false]);
  });
});

describe("Drelmont profile", () => {
  const scan = {
    machine_key: "mk",
    name: "PC",
    runtimes: { ollama_wsl: { installed: true } },
    installed_models: [{ name: "llama3", tag: "8b", size_gb: 4.7 }],
    vram_gb: 0,
    ram_gb: 16,
  };
  const base = { now: 0, scan, ollamaUsable: true, runtime: "wsl", runtimeLabel: "Ollama WSL", siteOrigin: "https://kelvanor.example" };

  test("statuses", () => {
    const cases = [
      [{ scan: null, ollamaUsable: false }, "scan_required"],
      [{ ollamaUsable: false }, "ollama_required"],
      [{ scan: { ...scan, installed_models: [] } }, "model_required"],
      [{ benchmark: { model: "qwen3:0.6b", success: false } }, "benchmark_recommended"],
      [{ benchmark: { model: "qwen3:0.6b", success: true } }, "ready"],
    ];
    for (const [input, status] of cases) {
      const profile = drelmontReadinessProfile({ ...base, ...input });
      assert.equal(profile.status, status);
      assert.equal(profile.drelmont_import.can_generate_strategy_draft, status === "ready");
    }
  });

  test("another model benchmarked, no GPU, WSL only", () => {
    const profile = drelmontReadinessProfile({ ...base, benchmark: null, decision: { schema: "x" } });
    assert.equal(profile.status, "benchmark_recommended");
    assert.equal(profile.benchmark, null);
    assert.equal(profile.measured_decision, null);
    assert.equal(profile.handoff_manifest.capabilities.expose_benchmark_proof, false);
    assert.equal(profile.machine.gpu_readiness, "cpu_only_reported");
    assert.equal(profile.machine.vram_gb, null);
    assert.equal(profile.machine.machine_key, "mk");
    assert.equal(profile.runtime_recommended, "wsl");
    assert.equal(profile.runtime_command_prefix, "wsl.exe ollama");
    const lines = drelmontPanelLines(profile);
    assert.equal(lines[1], "VRAM non confirmée - 16 Go RAM - Ollama WSL");
    assert.equal(lines[4], "Commande modèle : wsl.exe ollama run <modele>");
    const markdown = drelmontBridgeMarkdown(profile);
    assert.match(markdown, /^- llama3:8b \(4\.7 Go\)$/m);
    assert.match(markdown, /^- Aucun benchmark lancé\.$/m);
    assert.match(markdown, /^- Compromis: à tester$/m);
  });

  test("a candidate without an Ollama command", () => {
    const candidate = { name: "Flux", ollama: "", role: "option", reason: "image", actionable_text: false, source: "kelvanor_compatibility_only" };
    const profile = drelmontReadinessProfile({ ...base, candidates: [candidate] });
    assert.match(drelmontBridgeMarkdown(profile), /^- Flux \(option\): commande absente$/m);
    assert.equal(profile.candidate_models[0].actionable_text, false);
  });
});

describe("printable report", () => {
  test("metric bars", () => {
    const percent = (html) => Number(html.match(/data-percent="(\d+)"/)[1]);
    assert.equal(percent(pdfMetricBar("VRAM", 8, " Go", 24, "")), 33);
    const empty = pdfMetricBar("VRAM", 0, " Go", 24, "");
    assert.equal(percent(empty), 4);
    assert.match(empty, /<strong>à confirmer<\/strong>/);
    assert.equal(percent(pdfMetricBar("VRAM", 32, " Go", 24, "")), 100);
    assert.match(pdfMetricBar("VRAM", 8, " Go", 24, ""), /aria-label="VRAM 33%"/);
  });

  test("excerpts", () => {
    const long = `${"mot ".repeat(100)}`;
    const cut = pdfExcerpt(long, 220);
    assert.ok(cut.endsWith("…"));
    assert.ok(Array.from(cut).length <= 220);
    assert.equal(pdfExcerpt("a".repeat(400), 220), `${"a".repeat(219)}…`);
    assert.equal(pdfExcerpt("  deux   espaces \n ligne  "), "deux espaces ligne");
  });

  const page = { scan: { vram_gb: 8, ram_gb: 16, name: "PC" }, now: 0 };
  const report = (fields = {}) =>
    buildReadinessReport({ now: 0, flow: { flags: { scanned: true }, status: "Ollama requis" }, scan: page.scan, machineLabels: { ram: "16 Go", gpu: "GPU", vram: "8 Go", ollama: "" }, ...fields });

  test("no recommended model nor benchmark", () => {
    const html = premiumReportHtml(report(), page);
    assert.match(html, /<span>Modèle conseillé<\/span><strong>qwen3:0\.6b<\/strong>.*<em>À déterminer<\/em>/);
    assert.match(html, /<ul><li>Benchmark court à lancer<\/li>/);
  });

  test("a no_buy twin run", () => {
    const twinRun = { decision: { key: "no_buy", label: "Ne pas acheter" }, impact: { cost_eur: { min: 0, max: 0 } }, current: {}, target: {} };
    const html = premiumReportHtml(report({ buyingLinks: [{ title: "Guide", url: "https://kelvanor.example/g" }] }), { ...page, twinRun });
    assert.match(html, /<strong>Aucun achat proposé<\/strong>/);
    assert.match(html, /Ne pas acheter pour ce scénario : aucun nouveau palier utile n&#39;est démontré\./);
    assert.doesNotMatch(html, /kelvanor\.example\/g/);
  });

  test("outside text is escaped", () => {
    const html = premiumReportHtml(report({ scan: { ...page.scan, name: '<img src=x onerror="alert(1)">' } }), {
      ...page,
      scan: { ...page.scan, name: '<img src=x onerror="alert(1)">' },
    });
    assert.doesNotMatch(html, /<img/);
    assert.match(html, /&lt;img src=x onerror=&quot;alert\(1\)&quot;&gt;/);
  });
});
