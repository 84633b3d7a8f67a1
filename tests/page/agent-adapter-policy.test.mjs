// The agent adapter policy panel's page rules, read on the catalog the
// backend's command answers (desktop/tests/fixtures/agents): the page's own
// check, the panel's states, the per-policy lines and the summary.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  catalogSummary,
  panelState,
  policyStateDetail,
  sampleCatalog,
  validateCatalog,
} from "../../src/modules/agent-adapter-policy/core.js";

const CATALOG = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/agents/agent-adapter-policy-catalog.json", import.meta.url), "utf8"));
const catalog = () => structuredClone(CATALOG);

describe("validateCatalog", () => {
  test("the backend's catalog and the hook's sample are accepted", () => {
    const reply = catalog();
    assert.equal(validateCatalog(reply), reply);
    assert.ok(validateCatalog(sampleCatalog(Date.now())));
  });

  test("each rule the page reads refuses its own breach", () => {
    const codex = (c) => c.policies.find((p) => p.adapter_id === "codex-cli");
    const cases = {
      "five policies": (c) => c.policies.push(c.policies[1]),
      "digest of 63": (c) => (c.integrity.digest = c.integrity.digest.slice(1)),
      "digest not hex": (c) => (c.integrity.digest = `${"g".repeat(64)}`),
      "schema": (c) => (c.schema = "kelvanor.agent_adapter_policy_catalog.v2"),
      "kind": (c) => (c.catalog_kind = "remote_policy"),
      "ids": (c) => (c.policies[3].adapter_id = "kimi"),
      "missing id": (c) => delete c.policies[2].adapter_id,
      "policies not a list": (c) => (c.policies = {}),
      "network guarantee": (c) => (c.guarantees.network_called = "false"),
      "human approval": (c) => delete c.guarantees.human_approval_required_before_every_run,
      "pilot state": (c) => (codex(c).current_state = "detect_only"),
      "pilot attempts": (c) => (codex(c).budget.max_attempts = 2),
      "pilot durations": (c) => codex(c).budget.duration_options_seconds.push(900),
      "pilot stack": (c) => (codex(c).execution.stack_key = "codex-team"),
      "detect-only runs": (c) => (c.policies[1].execution.enabled = true),
      "boundary": (c) => (c.policies[2].boundaries.merge_authorized = true),
      "boundary missing": (c) => delete c.policies[3].boundaries.personal_paths_returned,
    };
    for (const [name, change] of Object.entries(cases)) {
      const reply = catalog();
      change(reply);
      assert.equal(validateCatalog(reply), null, name);
    }
    for (const reply of [null, "x", [], {}]) assert.equal(validateCatalog(reply), null);
    // An upper-case digest is still a digest to the page.
    const upper = catalog();
    upper.integrity.digest = upper.integrity.digest.toUpperCase();
    assert.ok(validateCatalog(upper));
  });
});

describe("panel", () => {
  test("the states follow busy, error, the command function and the catalog", () => {
    const cases = [
      [{ busy: true, errorMessage: "x", catalog: CATALOG, native: true }, "loading", "lecture locale", "vérification…", "action"],
      [{ errorMessage: "Empreinte du catalogue agents incohérente.", native: true }, "refused", "registre refusé", "à corriger", "error"],
      [{ native: true }, "idle", "prêt à vérifier", "règles à lire", "neutral"],
      [{ native: false }, "outside", "app native requise", "règles à lire", "neutral"],
      [{ catalog: CATALOG, native: true }, "shown", "registre vérifié", "1 pilote · 3 détections", "ready"],
    ];
    for (const [state, name, line, badge, tone] of cases) {
      const shown = panelState(state);
      assert.deepEqual([shown.name, shown.state, shown.badge, shown.tone], [name, line, badge, tone]);
    }
    assert.equal(panelState({ errorMessage: "Empreinte du catalogue agents incohérente." }).error, "Empreinte du catalogue agents incohérente.");
  });

  test("the shown catalog has one row per policy and the short digest", () => {
    const shown = panelState({ catalog: CATALOG, native: true });
    assert.deepEqual(
      shown.rows.map((row) => [row.label, row.bounded, row.stateLabel, row.note]),
      [
        ["Codex CLI", true, "Pilote public borné", "consentement par run"],
        ["Claude Code", false, "Détection seulement", "aucune exécution"],
        ["Hermes Agent", false, "Détection seulement", "aucune exécution"],
        ["Kimi Code", false, "Détection seulement", "aucune exécution"],
      ],
    );
    assert.equal(shown.rows[0].detail, "Vodavo Dizu uniquement · 1 essai · 3 min / 5 min / 10 min · 512 Kio · coût ou quota inconnu");
    assert.equal(shown.rows[1].provider, "anthropic · CLI officielle");
    const digest = CATALOG.integrity.digest;
    assert.ok(shown.proof.endsWith(`SHA-256 ${digest.slice(0, 14)}…${digest.slice(-8)}`));
    assert.equal(policyStateDetail({ current_state: "bounded_public_pilot" }), "Vodavo Dizu uniquement · 0 essai ·  · 0 Kio · coût ou quota inconnu");
  });

  test("the summary counts pilots and detections and ends with the digest", () => {
    const lines = catalogSummary(CATALOG).split("\n");
    assert.deepEqual(lines.slice(0, 12), [
      "# Agent Adapter Policy · Kelvanor",
      "",
      "- Contrat : kelvanor.agent_adapter_policy_catalog.v1",
      "- Adaptateurs décrits : 4",
      "- Pilotes bornés : 1",
      "- Détection seulement : 3",
      "- Exécution déclenchée par ce registre : non",
      "- Compte, jeton, quota ou coût inspecté : non",
      "- Dépôt, board, suite cachée, merge ou publication autorisé : non",
      "- Consentement humain requis avant chaque run : oui",
      "",
      "## Adaptateurs",
    ]);
    assert.equal(lines[13], "- Claude Code : Détection seulement · Aucune mission autorisée · contrat d'exécution, budget et frontière workspace encore absents");
    assert.equal(lines.at(-1), `SHA-256 : ${CATALOG.integrity.digest}`);
    assert.equal(catalogSummary(null), "");
  });
});
