// The page's own check of a ledger: every fault names the same first failure
// as the backend, and a ledger sealed by the backend passes here.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { checkEvidenceLedgerContract, verifyEvidenceChain, entryMeetsLocalPolicy } from "../../src/app/evidence/ledger-chain.js";
import { emptyLedger, pageEntry, pageLedger, resealFrom, seal } from "./support/evidence-ledgers.mjs";

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const fixture = (name) => JSON.parse(readFileSync(join(root, "desktop/tests/fixtures/evidence", name), "utf8"));

describe("chain verification", () => {
  test("sealed ledgers of zero, one and three entries pass", async () => {
    assert.equal(await checkEvidenceLedgerContract(await resealFrom(emptyLedger())), "");
    assert.equal(await checkEvidenceLedgerContract(await pageLedger(["board_observed"])), "");
    assert.equal(await checkEvidenceLedgerContract(await pageLedger()), "");
  });

  // Each case plants one fault in a valid three-entry ledger; `reseal` says
  // from which entry the digests are brought back in step, so only that fault
  // shows.
  const CASES = [
    ["entries not a list", (l) => { l.entries = {}; }, null, "Entrees Evidence Ledger absentes."],
    ["a first link that names a digest", (l) => { l.entries[0].previous_digest = "f".repeat(64); }, "first-only", "Chaine Evidence Ledger rompue."],
    ["a later link that is null", (l) => { l.entries[1].previous_digest = null; }, "one", "Chaine Evidence Ledger rompue."],
    ["sequences from 0", (l) => { l.entries.forEach((e, i) => { e.sequence = i; }); }, 0, "Sequence Evidence Ledger invalide."],
    ["another entry version", (l) => { l.entries[1].schema = "kelvanor.evidence_entry.v2"; }, 0, "Sequence Evidence Ledger invalide."],
    ["a wrong sequence and a broken link together", (l) => { l.entries[1].sequence = 7; l.entries[1].previous_digest = null; }, "one", "Sequence Evidence Ledger invalide."],
    ["an entry that is not an object", (l) => { l.entries[1] = "entry"; }, null, "Sequence Evidence Ledger invalide."],
    ["no event type", (l) => { delete l.entries[0].event_type; }, 0, "Type d'entree Evidence Ledger absent."],
    ["a started flag written as text", (l) => { l.entries[2].execution.started = "true"; }, 0, "Entree Evidence Ledger non conforme a la politique locale."],
    ["a Codex pilot with a zero cost", (l) => { l.entries[1].execution.api_cost_eur = 0; }, 0, "Entree Evidence Ledger non conforme a la politique locale."],
    ["a Codex pilot without its cost member", (l) => { delete l.entries[1].execution.api_cost_eur; }, 0, "Entree Evidence Ledger non conforme a la politique locale."],
    ["a raw source stored", (l) => { l.entries[0].privacy.raw_source_stored = true; }, 0, "Entree Evidence Ledger non conforme a la politique locale."],
    ["an upper-case entry digest", (l) => { l.entries[0].integrity.digest = l.entries[0].integrity.digest.toUpperCase(); }, null, "Empreinte d'entree incoherente."],
    ["an entry digest that is not hex", (l) => { l.entries[0].integrity.digest = "z".repeat(64); }, null, "Empreinte d'entree absente ou invalide."],
    ["an entry changed after sealing", (l) => { l.entries[1].recorded_at_ms += 1; }, null, "Empreinte d'entree incoherente."],
    ["a changed entry with its digest redone", (l) => { l.entries[0].recorded_at_ms += 1; }, "first-only", "Chaine Evidence Ledger rompue."],
    ["a changed last entry with its digest redone", (l) => { l.entries[2].recorded_at_ms += 1; }, "last-only", "Tete Evidence Ledger incoherente."],
    ["a head on an empty ledger", (l) => { l.entries = []; l.head_digest = "f".repeat(64); }, "ledger-only", "Tete Evidence Ledger incoherente."],
    ["no append-only promise", (l) => { delete l.policy.append_only_between_resets; }, "ledger-only", "Politique de confidentialite Evidence Ledger invalide."],
    ["raw sources stored by policy", (l) => { l.policy.raw_source_documents_stored = true; }, "ledger-only", "Politique de confidentialite Evidence Ledger invalide."],
    ["a verification block rewritten afterwards", (l) => { l.verification.entries_verified = 9; }, null, "Empreinte du Ledger incoherente."],
    ["a ledger without integrity", (l) => { delete l.integrity; }, null, "Empreinte du Ledger absente ou invalide."],
    ["a storage version written as text", (l) => { l.storage_version = "2"; }, "ledger-only", "Contrat Evidence Ledger invalide."],
    ["a null migration history", (l) => { l.migration_history = null; }, "ledger-only", "Contrat Evidence Ledger invalide."],
    ["a version 1 schema", (l) => { l.schema = "kelvanor.evidence_ledger.v1"; }, "ledger-only", "Contrat Evidence Ledger invalide."],
  ];

  for (const [name, plant, reseal, expected] of CASES) {
    test(name, async () => {
      const ledger = await pageLedger();
      plant(ledger);
      if (typeof reseal === "number") await resealFrom(ledger, reseal);
      else if (reseal === "one") await seal(ledger.entries[1]).then(() => seal(ledger));
      else if (reseal === "first-only") await seal(ledger.entries[0]).then(() => seal(ledger));
      else if (reseal === "last-only") await seal(ledger.entries[2]).then(() => seal(ledger));
      else if (reseal === "ledger-only") await seal(ledger);
      assert.equal(await checkEvidenceLedgerContract(ledger), expected);
    });
  }

  test("more than 500 entries are refused before any entry is read", async () => {
    const ledger = emptyLedger();
    ledger.entries = Array.from({ length: 501 }, () => "not an entry");
    assert.equal(await verifyEvidenceChain(ledger), "Evidence Ledger trop volumineux.");
    ledger.entries.pop();
    assert.equal(await verifyEvidenceChain(ledger), "Sequence Evidence Ledger invalide.");
  });

  test("a ledger that is not an object has no entries", async () => {
    for (const value of [null, [], "ledger", 3]) assert.equal(await verifyEvidenceChain(value), "Entrees Evidence Ledger absentes.");
  });
});

describe("local policy of an entry", () => {
  const entry = (type, change = () => {}) => {
    const value = pageEntry(1, type, null);
    change(value);
    return value;
  };
  const CASES = [
    ["an unknown type with nothing started", entry("some_future_event"), true],
    ["an unknown type that claims a start", entry("some_future_event", (e) => { e.execution.started = true; e.validation.independent_run_verification = true; }), false],
    ["a human review with a status outside its list", entry("workstack_human_review_recorded", (e) => { e.human_decision.status = "approved"; }), false],
    ["a human review with its cost status gone", entry("workstack_human_review_recorded", (e) => { delete e.execution.cost_status; }), false],
    ["a local action with an action outside its list", entry("local_action_execution_recorded", (e) => { e.evidence.claims.action = "delete_model"; }), false],
    ["a local action as recorded", entry("local_action_execution_recorded"), true],
    ["a started flag and run verification that disagree", entry("local_action_execution_recorded", (e) => { e.validation.independent_run_verification = false; }), false],
  ];
  for (const [name, value, expected] of CASES) test(name, () => assert.equal(entryMeetsLocalPolicy(value), expected));
});

describe("ledgers sealed by the backend", () => {
  test("the backend's committed ledger passes the page's check", async () => {
    const ledger = fixture("backend-ledger.json");
    assert.ok(ledger.entries.length >= 2);
    assert.equal(await checkEvidenceLedgerContract(ledger), "");
  });

  test("a change in one of its claims is caught by the page", async () => {
    const ledger = fixture("backend-ledger.json");
    const claims = ledger.entries.at(-1).evidence.claims;
    const key = Object.keys(claims)[0];
    claims[key] = typeof claims[key] === "number" ? claims[key] + 1 : `${claims[key]}x`;
    assert.equal(await checkEvidenceLedgerContract(ledger), "Empreinte d'entree incoherente.");
  });

  test("the committed page ledger is still what the page builds", async () => {
    assert.deepEqual(fixture("page-ledger.json"), await pageLedger());
  });
});
