// The commons panel's rules: which benchmark may be shared, its fingerprint,
// the selections from a status, the pseudonym label, the markup's escaping,
// and the controls and texts for each state of the panel.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { BENCHMARK_COMMONS_STANDARD_PROMPT, BENCHMARK_COMMONS_STANDARD_QUESTION } from "../../src/app/constants.js";
import {
  activeCommonsExport,
  approvalReloadDelay,
  approveConfirmation,
  commonsBenchmarkFingerprint,
  commonsBenchmarkSynced,
  commonsBlocksMarkup,
  commonsContributionMarkup,
  commonsPanelModel,
  commonsPseudonymLabel,
  commonsServerLine,
  commonsUnmetCondition,
  eligibleCommonsBenchmark,
  exportConfirmation,
  pendingCommonsPreview,
} from "../../src/app/commons/commons-text.js";

const scan = { machine_key: " local-1 " };

function standard(overrides = {}) {
  return {
    model: "Qwen3:0.6B",
    success: true,
    measurement_source: "ollama_api",
    prompt: BENCHMARK_COMMONS_STANDARD_PROMPT,
    benchmark_protocol_v2: {
      schema: "kelvanor.benchmark_protocol.v2",
      eligibility: { standard_comparison: true },
      binding: { prompt_sha256: "p".repeat(64), ollama_version: "0.12.3" },
    },
    eval_count: 80,
    eval_duration_ms: 1900,
    estimated_tokens_per_second: 41.5,
    created_at_ms: 1700000000000,
    machine_key: "local-1",
    ...overrides,
  };
}

describe("eligible benchmark", () => {
  // Each refusal and the condition the card names for it.
  const refused = [
    ["a failure", { success: false }, "le dernier test a échoué"],
    ["a time-out", { timed_out: true }, "le dernier test a atteint son délai"],
    ["a CLI estimate", { measurement_source: "ollama_cli_estimate" }, "mesure Ollama API exacte requise"],
    ["the bare question", { prompt: BENCHMARK_COMMONS_STANDARD_QUESTION }, "prompt standard complet requis"],
    [
      "another protocol",
      { benchmark_protocol_v2: { schema: "kelvanor.benchmark_protocol.v1", eligibility: { standard_comparison: true } } },
      "preuve de protocole absente sur cette mesure",
    ],
    [
      "no standard comparison",
      { benchmark_protocol_v2: { schema: "kelvanor.benchmark_protocol.v2", eligibility: { standard_comparison: false } } },
      "comparaison standard non établie",
    ],
    [
      "no placement from /api/ps",
      {
        benchmark_protocol_v2: {
          schema: "kelvanor.benchmark_protocol.v2",
          eligibility: { standard_comparison: false, blockers: ["allocation CPU/GPU Ollama /api/ps requise"] },
        },
      },
      "allocation CPU/GPU Ollama /api/ps requise",
    ],
    ["no tokens", { eval_count: 0 }, "aucun jeton de sortie mesuré"],
    ["199 ms of generation", { eval_duration_ms: 199 }, "moins de 200 ms de génération mesurées"],
    ["a missing speed", { estimated_tokens_per_second: undefined }, "aucun jeton de sortie mesuré"],
    ["another machine", { machine_key: "local-2" }, "mesure faite sur une autre machine"],
  ];
  for (const [name, overrides, condition] of refused)
    test(`${name} is not eligible, and the card says why`, () => {
      assert.equal(eligibleCommonsBenchmark(scan, standard(overrides), []), null);
      assert.equal(commonsUnmetCondition(scan, standard(overrides), [])?.condition, condition);
    });

  test("the condition is the standard test's, even behind a later custom run; no measure, no condition", () => {
    const custom = standard({ prompt: "Bonjour ?" });
    const unplaced = standard({
      benchmark_protocol_v2: { schema: "kelvanor.benchmark_protocol.v2", eligibility: { standard_comparison: false, blockers: ["allocation CPU/GPU Ollama /api/ps requise"] } },
    });
    const unmet = commonsUnmetCondition(scan, custom, [unplaced]);
    assert.equal(unmet.standard, true);
    assert.match(unmet.action, /\/api\/ps/);
    assert.equal(commonsUnmetCondition(scan, custom, []).standard, false);
    assert.equal(commonsUnmetCondition(scan, null, []), null);
  });

  test("the machine key may sit in the benchmark's machine block", () => {
    const nested = standard({ machine_key: undefined, machine: { machine_key: "local-1" } });
    assert.equal(eligibleCommonsBenchmark(scan, nested, []), nested);
  });

  test("the current benchmark wins, then history in stored order; no scan key, none", () => {
    const current = standard({ created_at_ms: 3 });
    const first = standard({ created_at_ms: 1 });
    const second = standard({ created_at_ms: 2 });
    assert.equal(eligibleCommonsBenchmark(scan, current, [second, first]), current);
    assert.equal(eligibleCommonsBenchmark(scan, standard({ success: false }), [null, second, first]), second);
    assert.equal(eligibleCommonsBenchmark({ machine_key: "  " }, current, [first]), null);
  });
});

describe("fingerprint and sync", () => {
  test("eight parts joined with |, missing ones empty", () => {
    assert.equal(
      commonsBenchmarkFingerprint(scan, standard()),
      `local-1|qwen3:0.6b|1700000000000|41.5|80|1900|${"p".repeat(64)}|0.12.3`,
    );
    assert.equal(commonsBenchmarkFingerprint({}, { model: "m", machine_key: "k" }), "k|m||||||");
    assert.equal(commonsBenchmarkFingerprint(scan, null), "");
  });
  test("an empty fingerprint is never synced", () => {
    assert.equal(commonsBenchmarkSynced("", ""), false);
    assert.equal(commonsBenchmarkSynced("a|b", "a|b"), true);
    assert.equal(commonsBenchmarkSynced("a|b", "a|c"), false);
  });
});

describe("selections and labels", () => {
  test("the pending preview is the first approved or awaiting one", () => {
    const status = { prepared: [{ state: "exported" }, { state: "expired" }, { state: "approved", request_id: "r2" }, { state: "awaiting_human" }] };
    assert.equal(pendingCommonsPreview(status).request_id, "r2");
    assert.equal(pendingCommonsPreview({ prepared: [{ state: "expired" }] }), null);
    assert.equal(pendingCommonsPreview(null), null);
  });
  test("the active export is the newest one not revoked", () => {
    const exports = [{ id: 1, revoked_at_ms: 5 }, { id: 2, revoked_at_ms: 0 }, { id: 3 }];
    assert.equal(activeCommonsExport({ registry: { exports } }).id, 2);
    assert.equal(activeCommonsExport({ registry: { exports: [{ revoked_at_ms: 9 }] } }), null);
  });
  test("pseudonym label", () => {
    const long = "anon-abcdefghijklmnopqrstuvw"; // 28 characters
    assert.equal(commonsPseudonymLabel({ value: `${long}x` }), "anon-abcdefg…uvwx");
    assert.equal(commonsPseudonymLabel("anon-1234567890a"), "anon-1234567890a");
    assert.equal(commonsPseudonymLabel({ value: "" }), "à créer");
    assert.equal(commonsPseudonymLabel(null), "à créer");
  });
  test("the approval reload waits for the end plus 250 ms, at most 121 s", () => {
    assert.equal(approvalReloadDelay(10_000, 0), 10_250);
    assert.equal(approvalReloadDelay(500_000, 0), 121_000);
    assert.equal(approvalReloadDelay(1000, 1000), null);
    assert.equal(approvalReloadDelay(null, 0), null);
  });
});

describe("contribution markup", () => {
  test("every value is escaped, and zero sizes are kept", () => {
    const markup = commonsContributionMarkup(
      {
        observation: {
          model: { ollama_ref: '<img src=x onerror="1">' },
          metrics: { generation_tokens_per_second: 41.5, total_duration_ms: 0 },
          hardware: { gpu_name: "", vram_gb: 0, cpu_name: "R&D", ram_gb: null },
          runtime: {},
        },
        contributor: { pseudonym: "anon-" + "a".repeat(24) },
        integrity: { digest: "0123456789ab" + "c".repeat(44) + "deadbeef" },
      },
      "<b>",
    );
    assert.ok(!markup.includes("<img"));
    assert.ok(markup.includes("&lt;img src=x onerror=&quot;1&quot;&gt;"));
    assert.ok(markup.startsWith("<strong>&lt;b&gt;</strong>"));
    assert.ok(markup.includes("41,5 tok/s · 0 ms · offload 0 %"));
    assert.ok(markup.includes("GPU inconnu · 0 Go"));
    assert.ok(markup.includes("R&amp;D · RAM inconnue"));
    assert.ok(markup.includes("runtime inconnu · Ollama inconnu"));
    assert.ok(markup.includes("placement inconnu · source non mesurée"));
    assert.ok(markup.includes("Pseudonyme anon-aaaaaaa…aaaa"));
    assert.ok(markup.includes("SHA-256 0123456789ab…deadbeef"));
    assert.ok(commonsContributionMarkup({}).includes("SHA-256 absent"));
  });
  test("the approval question names the model, its speed and the digest", () => {
    const text = approveConfirmation({ document_sha256: "d".repeat(64), contribution: { observation: { model: {}, metrics: { generation_tokens_per_second: 12 } } } });
    assert.equal(text, `Autoriser cet export pendant 2 minutes ?\n\nmodèle · 12 tok/s\nSHA-256 ${"d".repeat(64)}\n\nAucune donnée ne sera envoyée.`);
  });
  test("the export question names the file the backend writes into Downloads", () => {
    const id = "bc-0123456789abcdef01234567";
    assert.equal(exportConfirmation({ contribution_id: id }), `Exporter maintenant kelvanor-benchmark-contribution-${id}.json ?\n\nAucun envoi réseau ne sera effectué.`);
  });
  test("server lines", () => {
    const time = (ms) => `t${ms}`;
    assert.equal(
      commonsServerLine({ server: { status: "accepted", submitted_at_ms: 7, receipt_declared_digest: "a".repeat(12) + "b".repeat(44) + "c".repeat(8) } }, time),
      `Serveur : reçu associé le t7 · digest déclaré ${"a".repeat(12)}…${"c".repeat(8)}.`,
    );
    assert.equal(commonsServerLine({ server: { status: "accepted" } }, time, 99), "Serveur : reçu associé le t99 · digest déclaré non exposé.");
    assert.equal(commonsServerLine({ server: { status: "revoked", revoked_at_ms: 8 } }, time), "Serveur : contribution retirée le t8. L'export local peut maintenant être supprimé.");
    assert.equal(commonsServerLine({}, time), "Serveur : aucune soumission. Le fichier reste strictement local.");
  });
});

describe("panel states", () => {
  const status = (extra = {}) => ({ upload_available: false, network_operation_in_progress: false, registry: { pseudonym: { value: "anon-1" }, exports: [] }, prepared: [], ...extra });
  const awaiting = { state: "awaiting_human", contribution: {} };
  const approved = { state: "approved", contribution: {} };
  const exported = (server) => ({ contribution_id: "bc-1", contribution: {}, server: { status: server } });
  const base = {
    native: true,
    scan: {},
    status: status(),
    eligible: standard(),
    runtime: "native",
    pending: null,
    activeExport: null,
    accountConnected: true,
    syncedMachineId: 4,
    synced: false,
    reviewChecked: false,
    networkConsentChecked: false,
    formatTime: () => "t",
  };
  const enabled = (model) =>
    Object.entries(model.controls)
      .filter(([name, on]) => on && !name.endsWith("Checked"))
      .map(([name]) => name)
      .sort();

  const cases = [
    ["demo", { native: false }, "app native requise", "Application native requise", ["destination", "prepareTest"]],
    ["no scan", { scan: null, eligible: null }, "scan requis", "Désactivé dans ce build candidat", ["destination", "rotate"]],
    ["no status yet", { status: null }, "chargement", "Désactivé dans ce build candidat", ["destination", "prepare", "prepareTest", "rotate"]],
    ["ready", {}, "prêt à préparer", "Désactivé dans ce build candidat", ["destination", "prepare", "prepareTest", "rotate"]],
    ["no eligible benchmark", { eligible: null }, "mesure standard requise", "Désactivé dans ce build candidat", ["destination", "prepareTest", "rotate"]],
    [
      "the standard test lacks a condition",
      { eligible: null, unmet: { standard: true, condition: "c", action: "a" } },
      "mesure non partageable",
      "Désactivé dans ce build candidat",
      ["destination", "prepareTest", "rotate"],
    ],
    ["awaiting review", { pending: awaiting }, "aperçu à vérifier", "Désactivé dans ce build candidat", ["prepareTest", "review", "rotate"]],
    ["reviewed", { pending: awaiting, reviewChecked: true }, "aperçu à vérifier", "Désactivé dans ce build candidat", ["approve", "prepareTest", "review", "rotate"]],
    ["approved", { pending: approved, reviewChecked: true }, "autorisé · 2 min", "Désactivé dans ce build candidat", ["export", "prepareTest", "rotate"]],
    ["exported", { activeExport: exported("not_submitted") }, "export local", "Désactivé dans ce build candidat", ["destination", "prepareTest", "revoke", "rotate"]],
    ["held by the server", { activeExport: exported("accepted") }, "reçu serveur", "Reçu serveur conservé · retrait disponible", ["destination", "prepareTest", "revokeRemote", "rotate"]],
    ["held, no account", { activeExport: exported("accepted"), accountConnected: false }, "reçu serveur", "Reçu serveur conservé · retrait disponible", ["destination", "prepareTest", "rotate"]],
    ["held, withdrawal running", { activeExport: exported("accepted"), status: status({ network_operation_in_progress: true }) }, "reçu serveur", "Reçu serveur conservé · retrait disponible", ["destination", "prepareTest", "rotate"]],
    ["withdrawn", { activeExport: exported("revoked") }, "retiré du serveur", "Contribution retirée du serveur", ["destination", "prepareTest", "revoke", "rotate"]],
    ["upload open, no export", { status: status({ upload_available: true }) }, "prêt à préparer", "Export local requis", ["destination", "prepare", "prepareTest", "rotate", "sync"]],
    ["upload open, no account", { status: status({ upload_available: true }), activeExport: exported("not_submitted"), accountConnected: false }, "export local", "Compte Kelvanor requis", ["destination", "prepareTest", "revoke", "rotate"]],
    ["upload open, no machine", { status: status({ upload_available: true }), activeExport: exported("not_submitted"), syncedMachineId: null }, "export local", "Machine à synchroniser", ["destination", "prepareTest", "revoke", "rotate", "sync"]],
    ["upload open, not synced", { status: status({ upload_available: true }), activeExport: exported("not_submitted") }, "export local", "Mesure à synchroniser", ["destination", "prepareTest", "revoke", "rotate", "sync"]],
    ["upload open, busy", { status: status({ upload_available: true, network_operation_in_progress: true }), activeExport: exported("not_submitted"), synced: true }, "export local", "Opération HTTPS en cours", ["destination", "prepareTest", "rotate"]],
    ["network ready", { status: status({ upload_available: true }), activeExport: exported("not_submitted"), synced: true }, "export local", "Prêt · consentement réseau séparé", ["destination", "networkConsent", "prepareTest", "revoke", "rotate"]],
    ["network consent given", { status: status({ upload_available: true }), activeExport: exported("not_submitted"), synced: true, networkConsentChecked: true }, "export local", "Prêt · consentement réseau séparé", ["destination", "networkConsent", "prepareTest", "revoke", "rotate", "submit"]],
  ];
  for (const [name, facts, label, networkLine, controls] of cases)
    test(name, () => {
      const model = commonsPanelModel({ ...base, ...facts });
      assert.equal(model.label, label);
      assert.equal(model.networkLine, networkLine);
      assert.deepEqual(enabled(model), controls);
    });

  test("a consent given before the state changed is dropped", () => {
    const model = commonsPanelModel({ ...base, pending: approved, reviewChecked: true, networkConsentChecked: true });
    assert.equal(model.controls.reviewChecked, false);
    assert.equal(model.controls.networkConsentChecked, false);
  });

  test("boxes: empty texts, the export's file and server lines, escaped", () => {
    assert.deepEqual(commonsPanelModel({ ...base, native: false }).box, {
      empty: true,
      text: "L'aperçu et l'export sont disponibles uniquement dans l'application Windows/Linux.",
    });
    const box = commonsPanelModel({ ...base, activeExport: { ...exported("accepted"), filename: "<x>.json", destination: "app_data" } }).box;
    assert.equal(box.empty, false);
    const held = { markup: commonsBlocksMarkup(box.blocks) };
    assert.ok(held.markup.includes("Contribution exportée localement"));
    assert.ok(held.markup.includes("Fichier : &lt;x&gt;.json · destination app_data."));
    assert.ok(held.markup.includes("Serveur : reçu associé le t"));
    assert.ok(held.markup.includes("pas une signature cryptographique"));
    const ready = commonsBlocksMarkup(commonsPanelModel(base).box.blocks);
    assert.ok(ready.includes("Qwen3:0.6B · 41,5 tok/s mesurés"));
    assert.ok(ready.includes("1\u00a0900 ms de génération · runtime Ollama natif."));
    assert.ok(ready.includes("Pseudonyme rotatif : anon-1."));
  });
});
