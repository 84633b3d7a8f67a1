// The hidden suite vault panel's rules: the receipt the page accepts, its
// checks of the three answers, and what the panel shows in each state.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { acceptedVaultReceipt, checkClearAnswer, checkLoadedStatus, checkSealAnswer, sealRequest, vaultPanelView } from "../../src/app/tolvenar/vault-text.js";

const DIGEST = "0123456789ab" + "c".repeat(44) + "89abcdef";
const RECEIPT = {
  schema: "kelvanor.tolvenar_hidden_suite_receipt.v1",
  suite_id: "hs-0123456789abcdef01234567",
  hidden_seeds_total: 5,
  private_checks_total: 5,
  suite_digest: DIGEST,
  privacy: { hidden_seeds_returned: false, private_check_ids_returned: false, suite_contents_returned: false, vault_path_returned: false },
  security: { encrypted_at_rest: false, os_user_permissions_only: true, worker_access_blocked: false, evaluator_isolated: false },
  readiness: { locally_sealed: true, scientific_eligible: false, blockers: ["worker_sandbox_not_implemented", "isolated_evaluator_not_implemented"] },
  integrity: { digest: "d".repeat(64) },
};
const STATUS = { schema: "kelvanor.tolvenar_hidden_suite_status.v1", contract_version: "2026-07-12", exists: true, receipt: RECEIPT, contents_returned: false, vault_path_returned: false };
const EMPTY = { ...STATUS, exists: false, receipt: null };

function withReceipt(change) {
  const receipt = structuredClone(RECEIPT);
  change(receipt);
  return { ...STATUS, receipt };
}

describe("accepted receipt", () => {
  test("each broken condition refuses the receipt", () => {
    assert.equal(acceptedVaultReceipt(STATUS), RECEIPT);
    const refused = [
      { ...STATUS, exists: false },
      withReceipt((r) => (r.schema = "autre")),
      withReceipt((r) => (r.privacy.hidden_seeds_returned = true)),
      withReceipt((r) => (r.security.worker_access_blocked = "false")),
      withReceipt((r) => (r.readiness.scientific_eligible = true)),
      withReceipt((r) => (r.suite_digest = "abc")),
      null,
    ];
    for (const status of refused) assert.equal(acceptedVaultReceipt(status), null);
    assert.ok(acceptedVaultReceipt(withReceipt((r) => (r.suite_digest = DIGEST.toUpperCase()))));
  });
});

describe("answers", () => {
  test("a load refuses a non-conforming status and a bad receipt", () => {
    assert.equal(checkLoadedStatus(STATUS).status, STATUS);
    assert.equal(checkLoadedStatus(EMPTY).status, EMPTY);
    assert.equal(checkLoadedStatus({ ...STATUS, vault_path_returned: true }).error, "statut natif Hidden Suite non conforme");
    assert.equal(checkLoadedStatus(withReceipt((r) => (r.suite_digest = "abc"))).error, "reçu Hidden Suite invalide");
  });
  test("a seal answer becomes a held status; a clear must say exists false", () => {
    const seal = { schema: "kelvanor.tolvenar_hidden_suite_seal_result.v1", created: true, replaced: true, receipt: RECEIPT, contents_returned: false };
    const checked = checkSealAnswer(seal);
    assert.equal(checked.replaced, true);
    assert.deepEqual(checked.status, { schema: "kelvanor.tolvenar_hidden_suite_status.v1", exists: true, receipt: RECEIPT, contents_returned: false, vault_path_returned: false });
    assert.equal(checkSealAnswer({ ...seal, contents_returned: true }).error, "réponse native de scellement non conforme");
    assert.equal(checkClearAnswer(EMPTY).status, EMPTY);
    assert.equal(checkClearAnswer(STATUS).error, "suppression native incomplète");
  });
  test("the seal request replaces only when asked", () => {
    assert.deepEqual(sealRequest(false), { schema: "kelvanor.tolvenar_hidden_suite_seal_request.v1", benchmark_id: "vodavo-dizu-v1", hidden_seed_count: 5, replace_existing: false });
    assert.equal(sealRequest(true).replace_existing, true);
  });
});

describe("panel states", () => {
  const cases = [
    ["demo", { native: false, status: null }, "app native requise", { seal: true, refresh: true, clear: true }],
    ["busy", { native: true, status: STATUS, busy: true }, "opération locale", { seal: true, refresh: true, clear: true }],
    ["failure held", { native: true, status: null, error: "Identite Hidden Suite incoherente." }, "vault refusé", { seal: false, refresh: false, clear: false }],
    ["empty", { native: true, status: EMPTY }, "non scellée", { seal: false, refresh: false, clear: true }],
    ["sealed", { native: true, status: STATUS }, "scellée localement", { seal: false, refresh: false, clear: false }],
  ];
  for (const [name, input, label, disabled] of cases) {
    test(name, () => {
      const view = vaultPanelView(input);
      assert.equal(view.label, label);
      assert.deepEqual({ seal: view.sealDisabled, refresh: view.refreshDisabled, clear: view.clearDisabled }, disabled);
    });
  }
  test("texts of the demo, failure and sealed boxes", () => {
    assert.equal(vaultPanelView({ native: false, status: null }).text, "Le vault local est disponible uniquement dans l'application Windows/Linux.");
    assert.deepEqual(vaultPanelView({ native: true, status: null, error: "Verrou Hidden Suite indisponible." }).failure, ["Suite cachée non fiable", "Verrou Hidden Suite indisponible."]);
    const sealed = vaultPanelView({ native: true, status: STATUS });
    assert.equal(sealed.sealLabel, "Remplacer la suite");
    assert.equal(sealed.lines[0], RECEIPT.suite_id);
    assert.equal(sealed.lines[1], "5 seeds privés · 5 familles de checks · SHA-256 0123456789ab…89abcdef");
    assert.equal(vaultPanelView({ native: true, status: EMPTY }).sealLabel, "Sceller 5 seeds privés");
    assert.equal(vaultPanelView({ native: false, status: { ...STATUS, test_mode: true } }).label, "scellée localement");
  });
});
