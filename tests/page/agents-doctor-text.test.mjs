// The agent runtime doctor's page rules: the summary's defaults and forced
// flags, the status words and box classes, the panel's security and network
// texts, the Markdown digest, and the demo report with its overrides.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  agentRuntimeBoxClass,
  agentRuntimeDoctorMarkdown,
  agentRuntimeDoctorSummary,
  agentRuntimeFacts,
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor,
  demoAgentRuntimeDoctorFor,
} from "../../src/app/agents/doctor-text.js";

const NOW = Date.UTC(2026, 11, 17, 7, 0, 0);

describe("summary", () => {
  test("no schema, no summary", () => {
    for (const report of [null, undefined, {}, { status: "ready" }, "x", []]) {
      assert.equal(agentRuntimeDoctorSummary(report), null);
    }
  });

  test("defaults fill what is missing, empty, false or zero", () => {
    const summary = agentRuntimeDoctorSummary({
      schema_version: "kelvanor.agent_runtime_doctor.v1",
      status: "",
      observed_at_ms: "12",
      runtime: { version: "" },
      control: { enabled_toolsets: "3" },
      checks: [{ key: "acp", level: "", label: "", detail: null }, null],
      limits: ["a", null],
    });
    assert.equal(summary.status, "unknown");
    assert.equal(summary.observed_at_ms, 12);
    assert.deepEqual(summary.runtime, {
      version: null,
      installed: false,
      name: "Hermes Agent",
      environment: "unknown",
      installation_path_exposed: false,
    });
    assert.equal(summary.model.provider_class, "unknown");
    assert.equal(summary.model.authentication, "not_inspected");
    assert.equal(summary.model.reasoning_compatibility, "not_inspected");
    assert.equal(summary.control.enabled_toolsets, 3);
    assert.equal(summary.control.disabled_toolsets, 0);
    assert.equal(summary.control.acp, "unknown");
    assert.equal(summary.operations.kanban_blocked, 0);
    assert.equal(summary.security.status, "not_run");
    assert.equal(summary.security.unknown, 0);
    assert.equal(summary.evidence.source, "unknown");
    assert.deepEqual(summary.checks, [
      { key: "acp", level: "info", label: "Contrôle", detail: "" },
      { key: "", level: "info", label: "Contrôle", detail: "" },
    ]);
    assert.deepEqual(summary.limits, ["a", ""]);
  });

  test("flags no report may claim are forced false", () => {
    const summary = agentRuntimeDoctorSummary(
      demoAgentRuntimeDoctor(
        {
          runtime: { installation_path_exposed: true },
          model: { model_called: true },
          evidence: {
            raw_output_persisted: true,
            credentials_read: true,
            session_content_read: true,
            memory_content_read: true,
            project_files_read: true,
            personal_paths_exposed: true,
            network_request_made: true,
          },
        },
        NOW,
      ),
    );
    assert.equal(summary.runtime.installation_path_exposed, false);
    assert.equal(summary.model.model_called, false);
    for (const flag of [
      "raw_output_persisted",
      "credentials_read",
      "session_content_read",
      "memory_content_read",
      "project_files_read",
      "personal_paths_exposed",
    ]) {
      assert.equal(summary.evidence[flag], false, flag);
    }
    assert.equal(summary.evidence.network_request_made, true);
  });
});

test("status words and box classes", () => {
  const cases = [
    ["ready", "prêt", "is-ready"],
    ["attention", "attention", "is-attention"],
    ["not_detected", "non détecté", "is-not_detected"],
    ["unknown", "inconnu", "is-unknown"],
    ["broken", "inconnu", "is-unknown"],
    [undefined, "inconnu", "is-unknown"],
  ];
  for (const [status, word, box] of cases) {
    assert.equal(agentRuntimeStatusLabel(status), word, String(status));
    assert.equal(agentRuntimeBoxClass(status), `agent-runtime-doctor-box ${box}`);
  }
});

test("security and network cells", () => {
  const cell = (security, evidence = {}) =>
    agentRuntimeFacts(agentRuntimeDoctorSummary(demoAgentRuntimeDoctor({ security, evidence }, NOW))).find(
      ([caption]) => caption === "Sécurité",
    );
  const cases = [
    [{ status: "findings", findings: 2, high: 1 }, {}, ["Sécurité", "2 avis · 1 élevé(s)", "aucun réseau"]],
    [{ status: "clear", network_check_requested: true }, { network_request_made: true }, ["Sécurité", "aucun avis connu", "contrôle OSV lancé"]],
    [{ status: "timeout", network_check_requested: true }, {}, ["Sécurité", "OSV délai dépassé", "contrôle OSV demandé"]],
    [{}, {}, ["Sécurité", "OSV non lancé", "aucun réseau"]],
    [{ status: "invalid_response" }, {}, ["Sécurité", "non attesté", "aucun réseau"]],
  ];
  for (const [security, evidence, expected] of cases) assert.deepEqual(cell(security, evidence), expected);
});

describe("markdown digest", () => {
  test("without a report", () => {
    assert.equal(agentRuntimeDoctorMarkdown(null), "# Agent Runtime Doctor\n\nAucun diagnostic disponible.");
  });

  test("the demo report, line by line", () => {
    const lines = agentRuntimeDoctorMarkdown(demoAgentRuntimeDoctor({}, NOW)).split("\n");
    assert.deepEqual(lines.slice(0, 16), [
      "# Agent Runtime Doctor",
      "",
      "- Statut : prêt",
      "- Runtime : Hermes Agent v0.20.0 (2026.8.3) · WSL",
      "- Modèle : grok-4.5",
      "- Fournisseur : xai-oauth · abonnement (OAuth)",
      "- Authentification : connecté",
      "- Raisonnement : medium · géré par le fournisseur",
      "- ACP : prêt",
      "- Gateway : actif",
      "- Outils : 18 activés · 7 désactivés",
      "- Profils : 1 · profil Pallivar absent",
      "- Kanban : 3 tâche(s) · 0 active(s)",
      "- Sécurité : non lancé, consentement réseau requis",
      "",
      "## Contrôles",
    ]);
    assert.equal(lines[16], "- [ok] Runtime agentique : Hermes Agent v0.20.0 détecté dans WSL.");
    assert.deepEqual(lines.slice(-4), [
      "## Bornes",
      "- Aucun modèle n'a été appelé et aucune mission n'a été lancée.",
      "- Aucun contenu de session, mémoire, projet ou credential n'a été lu.",
      "- La vérification OSV n'a pas été lancée sans consentement réseau.",
    ]);
  });

  test("findings, no version, no checks", () => {
    const report = demoAgentRuntimeDoctor(
      {
        runtime: { version: null },
        model: { model: "", reasoning_effort: null },
        security: { status: "findings", findings: 2, high: 1, moderate: 0 },
        operations: { pallivar_profile_available: true },
        checks: [],
        limits: [],
      },
      NOW,
    );
    const lines = agentRuntimeDoctorMarkdown(report).split("\n");
    assert.equal(lines[3], "- Runtime : Hermes Agent version non attestée · WSL");
    assert.equal(lines[4], "- Modèle : non attesté");
    assert.equal(lines[7], "- Raisonnement : non configuré · géré par le fournisseur");
    assert.equal(lines[11], "- Profils : 1 · profil Pallivar présent");
    assert.equal(lines[13], "- Sécurité : 2 avis (1 élevé, 0 modéré)");
    assert.deepEqual(lines.slice(14), ["", "## Contrôles", "- Aucun contrôle détaillé.", "", "## Bornes"]);
  });
});

describe("demo report", () => {
  test("overrides merge into the six objects and replace checks and limits", () => {
    const report = demoAgentRuntimeDoctor(
      { status: "attention", control: { acp: "timeout" }, checks: [{ key: "x" }], limits: ["l"] },
      NOW,
    );
    assert.equal(report.status, "attention");
    assert.equal(report.observed_at_ms, NOW);
    assert.deepEqual(report.control, { acp: "timeout", gateway: "running", enabled_toolsets: 18, disabled_toolsets: 7 });
    assert.deepEqual(report.checks, [{ key: "x" }]);
    assert.deepEqual(report.limits, ["l"]);
    assert.equal(demoAgentRuntimeDoctor({}, NOW).checks.length, 7);
  });

  test("the demo answer follows the consent", () => {
    const without = demoAgentRuntimeDoctorFor({ allow_network_security_check: false }, NOW);
    assert.equal(without.security.status, "not_run_network_consent_required");
    assert.equal(without.security.network_check_requested, false);
    assert.equal(without.evidence.network_request_made, false);
    const withConsent = demoAgentRuntimeDoctorFor({ allow_network_security_check: true }, NOW);
    assert.equal(withConsent.security.status, "clear");
    assert.equal(withConsent.security.network_check_requested, true);
    assert.equal(withConsent.security.findings, 0);
    assert.equal(withConsent.evidence.network_request_made, true);
    assert.equal(withConsent.evidence.source, "hermes_official_cli_bounded");
  });
});
