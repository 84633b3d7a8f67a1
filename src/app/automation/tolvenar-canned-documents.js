// @ts-check
// The automation hook's seven linked Tolvenar documents: the sealed suite,
// the compiled experiment, the fresh workspaces, the isolation canary, the
// Chromium probe, the reference pilot and the local-model candidate. Each
// carries `test_mode` so its panel draws it outside the window; digests are
// placeholders, one digit per document, and every reference repeats the
// digest of the document it points to, so each panel's own check and the
// checks across documents accept them. Nothing here runs or is stored.
import { CANDIDATE_SECURITY } from "../tolvenar/candidate-text.js";

const placeholder = (digit) => digit.repeat(64);

// One digit per document; the protocol digest is shared by all of them.
const DIGIT = {
  starter: "1",
  benchmark: "2",
  publicSeeds: "3",
  batch: "4",
  suite: "5",
  vault: "6",
  protocol: "7",
  experiment: "8",
  compile: "9",
  sandbox: "d",
  isolation: "f",
  runtime: "0",
  pilot: "1",
  candidate: "2",
  submission: "3",
  pilotSubmission: "4",
  prompt: "5",
  response: "6",
  screenshot: "9",
  attestation: "d",
};

const integrity = (digit) => ({
  algorithm: "SHA-256",
  canonicalization: "recursive-key-sort-json-v1",
  scope: "canonical_document_without_integrity",
  digest: placeholder(digit),
});

const BENCHMARK = { id: "vodavo-dizu-v1", version: "1.0.0-exploratory" };
const CANNED_SEEDS = [17011, 17029, 17047];
const VIEWPORTS = [
  { id: "desktop", width: 1440, height: 900 },
  { id: "android-portrait", width: 390, height: 844 },
  { id: "android-landscape", width: 844, height: 390 },
];

function vaultStatus() {
  return {
    schema: "kelvanor.tolvenar_hidden_suite_status.v1",
    contract_version: "2026-07-12",
    exists: true,
    contents_returned: false,
    vault_path_returned: false,
    test_mode: true,
    receipt: {
      schema: "kelvanor.tolvenar_hidden_suite_receipt.v1",
      contract_version: "2026-07-12",
      suite_id: "hs-demo-vodavo-dizu",
      benchmark: BENCHMARK,
      created_at_ms: 1_785_000_090_000,
      hidden_seeds_total: 5,
      private_checks_total: 5,
      storage: "local_app_data",
      suite_digest: placeholder(DIGIT.suite),
      privacy: { hidden_seeds_returned: false, private_check_ids_returned: false, suite_contents_returned: false, vault_path_returned: false },
      security: { encrypted_at_rest: false, evaluator_isolated: false, os_user_permissions_only: true, worker_access_blocked: false },
      readiness: {
        locally_sealed: true,
        scientific_eligible: false,
        blockers: ["worker_sandbox_not_implemented", "isolated_evaluator_not_implemented"],
      },
      integrity: integrity(DIGIT.vault),
    },
  };
}

const EVALUATOR = {
  candidate_id: "tolvenar:deterministic-evaluator",
  label: "Évaluateur déterministe Tolvenar",
  environment: "isolated_evaluator",
  version: "2026-07-12",
  auth_status: "not_required",
  quota_verified: true,
};

// A routed tool as the experiment binds it to a role.
function binding(role, candidate) {
  return { role, execution_started: false, candidate };
}

function routed(routing, id) {
  const found = (Array.isArray(routing?.candidates) ? routing.candidates : []).find((c) => c?.id === id) ?? {};
  return {
    candidate_id: id,
    label: found.label ?? id,
    environment: found.environment ?? null,
    version: found.version ?? null,
    auth_status: found.auth?.status ?? null,
    quota_verified: false,
  };
}

function stack(key, label, bindings) {
  return { key, label, available: true, blockers: [], bindings, execution_started: false, scores_computed: false, protocol_digest: placeholder(DIGIT.protocol) };
}

function candidateStacks(routing) {
  const codex = routed(routing, "codex-cli:wsl_default");
  const claude = routed(routing, "claude-code:linux_native");
  const local = routed(routing, "local-model:ollama_native:hermes3:8b");
  return [
    stack("codex-solo", "Codex CLI seul", [binding("worker", codex), binding("independent_verifier", EVALUATOR)]),
    stack("claude-solo", "Claude Code seul", [binding("worker", claude), binding("independent_verifier", EVALUATOR)]),
    stack("hermes-codex-claude", "Hermes planifie, Codex construit, Claude vérifie", [
      binding("planner", local),
      binding("worker", codex),
      binding("independent_verifier", claude),
    ]),
    stack("ollama-local", "Modèle Ollama local", [binding("worker", local), binding("independent_verifier", EVALUATOR)]),
  ];
}

function compileResult(plan, routing, vault) {
  const receipt = vault.receipt;
  return {
    schema: "kelvanor.tolvenar_compile_result.v1",
    contract_version: "2026-07-12",
    compiler: "kelvanor-tolvenar-v0",
    generated_at_ms: 1_785_000_120_000,
    prepare_only: true,
    execution_started: false,
    agents_started: false,
    worktrees_created: false,
    repository_modified: false,
    network_called: false,
    api_spend_eur: 0,
    test_mode: true,
    policy: {
      compile_protocol_only: true,
      create_worktrees: false,
      human_approval_required_before_execution: true,
      merge: false,
      modify_repository: false,
      publish: false,
      spend_api_credit: false,
      start_agents: false,
      write_board: false,
    },
    privacy: { credentials_read: false, hidden_test_contents_returned: false, persisted: false, raw_task_context_returned: false, raw_workstack_returned: false },
    experiment: {
      schema: "kelvanor.tolvenar_experiment.v1",
      contract_version: "2026-07-12",
      experiment_id: "tv-demo-vodavo-dizu",
      created_at_ms: 1_785_000_120_000,
      claim_level: "exploratory",
      benchmark: { ...BENCHMARK, track: "greenfield_browser_game", public_task_included: false, spec_sha256: placeholder(DIGIT.benchmark) },
      workstack_ref: { workstack_id: plan?.workstack_id ?? null, integrity_digest: plan?.integrity?.digest ?? null, ready: true },
      capability_routing_ref: { integrity_digest: routing?.integrity?.digest ?? null, status: routing?.routing?.status ?? null },
      protocol: {
        schema: "kelvanor.tolvenar_protocol.v1",
        benchmark_id: BENCHMARK.id,
        benchmark_version: BENCHMARK.version,
        benchmark_sha256: placeholder(DIGIT.benchmark),
        starter: { status: "sealed", files_total: 3, manifest: "vodavo-dizu-v1/starter-manifest.json", bundle_sha256: placeholder(DIGIT.starter) },
        seeds: [...CANNED_SEEDS],
        viewports: VIEWPORTS.map((v) => ({ ...v, id: v.id.replace("-", "_") })),
        hidden_suite: {
          status: "locally_sealed",
          suite_id: receipt.suite_id,
          digest: receipt.suite_digest,
          receipt_digest: receipt.integrity.digest,
          hidden_seeds_total: 5,
          checks_total: 5,
          contents_embedded: false,
          encrypted_at_rest: false,
          evaluator_isolated: false,
          worker_access_blocked: false,
        },
        budgets: { max_api_cost_eur_per_run: 0, max_attempts_per_run: 1, max_duration_seconds_per_run: 1800, network_access: false },
        permissions: {
          benchmark_contract_write: false,
          hidden_tests_read: false,
          human_approval_required: true,
          merge: false,
          publish: false,
          starter_write: true,
          visible_tests_write: false,
        },
        fairness: {
          deterministic_evaluator: true,
          fresh_workspace_per_run: true,
          same_budgets: true,
          same_permissions: true,
          same_rules: true,
          same_seeds: true,
          same_starter: true,
          unlogged_human_help_invalidates_run: true,
        },
        score_policy: {
          schema: "kelvanor.tolvenar_score_policy.v1",
          weights_percent: { result: 50, efficiency: 20, speed: 15, cost: 15 },
          composite_requires_all_dimensions: true,
          dimension_podiums_required: true,
          pareto_frontier_required: true,
          raw_dimensions_required: true,
          unknown_cost_is_zero: false,
          winner_before_complete_runs: false,
        },
      },
      protocol_digest: placeholder(DIGIT.protocol),
      candidate_stacks: candidateStacks(routing),
      fairness: {
        fresh_workspace_per_run_required: true,
        human_help_must_be_logged: true,
        independent_evaluator_required: true,
        rules_or_tests_modified: false,
        same_protocol_digest_for_every_stack: true,
      },
      readiness: {
        protocol_ready: true,
        exploratory_ready: true,
        scientific_ready: false,
        selected_claim_ready: true,
        blockers: [],
        warnings: ["local_hidden_suite_not_worker_isolated"],
      },
      measurements: {
        cost_status: "not_measured_not_zero",
        dimensions_measured: [],
        runs_recorded: 0,
        scores_computed: false,
        dimension_podiums_computed: false,
        pareto_frontier_computed: false,
        winner_declared: false,
      },
      execution: { started: false, agents_started: false, worktrees_created: false, repository_modified: false, api_spend_eur: 0 },
      privacy: { credentials_included: false, hidden_test_contents_included: false, raw_task_context_included: false, raw_workstack_included: false },
      integrity: integrity(DIGIT.experiment),
    },
    integrity: integrity(DIGIT.compile),
  };
}

function sandboxStatus(experiment) {
  return {
    schema: "kelvanor.tolvenar_worker_sandbox_status.v1",
    contract_version: "2026-07-13",
    exists: true,
    paths_returned: false,
    hidden_suite_contents_returned: false,
    worker_started: false,
    command_executed: false,
    test_mode: true,
    receipt: {
      schema: "kelvanor.tolvenar_worker_sandbox_receipt.v1",
      contract_version: "2026-07-13",
      batch_id: "tvsb-demo-vodavo-dizu",
      benchmark_id: BENCHMARK.id,
      experiment_id: experiment.experiment_id,
      experiment_digest: experiment.integrity.digest,
      protocol_digest: experiment.protocol_digest,
      starter_bundle_sha256: experiment.protocol.starter.bundle_sha256,
      batch_digest: placeholder(DIGIT.batch),
      created_at_ms: 1_785_000_150_000,
      candidate_stacks_total: 4,
      public_seeds_total: 3,
      workspaces_total: 12,
      paths_returned: false,
      security: {
        fresh_workspace_per_run: true,
        workspace_outside_source_repository: true,
        starter_digest_verified: true,
        hidden_suite_material_copied: false,
        credentials_copied: false,
        source_repository_mounted: false,
        process_isolation_enforced: false,
        network_isolation_enforced: false,
        hidden_suite_access_blocked: false,
      },
      execution: { worker_started: false, command_executed: false, network_called: false, repository_modified: false, api_spend_eur: 0 },
      readiness: {
        workspace_batch_prepared: true,
        worker_execution_ready: false,
        scientific_eligible: false,
        blockers: [
          "worker_process_not_started",
          "process_isolation_not_enforced",
          "network_isolation_not_enforced",
          "hidden_suite_not_worker_inaccessible",
          "isolated_evaluator_not_implemented",
        ],
      },
      integrity: integrity(DIGIT.sandbox),
    },
  };
}

function isolationResult() {
  return {
    schema: "kelvanor.tolvenar_isolation_probe_result.v1",
    contract_version: "2026-07-13",
    probed_at_ms: 1_785_000_180_000,
    host_environment: "linux",
    selected_backend: "linux-bwrap-native",
    test_mode: true,
    candidates: [
      {
        id: "linux-bwrap-native",
        label: "Bubblewrap Linux",
        environment: "linux_native",
        backend: "bubblewrap",
        version: "bubblewrap 0.11.0",
        installed: true,
        probe_executed: true,
        timed_out: false,
        canary_passed: true,
        reason_code: null,
        capabilities: {
          user_namespace: true,
          mount_namespace: true,
          network_namespace: true,
          pid_namespace: true,
          workspace_write: true,
          host_root_hidden: true,
          host_sentinel_unchanged: true,
        },
      },
    ],
    capabilities: {
      isolation_backend_ready: true,
      user_namespace_available: true,
      mount_namespace_available: true,
      network_namespace_available: true,
      pid_namespace_available: true,
      workspace_write_canary_passed: true,
      host_root_hidden_in_canary: true,
      hidden_vault_not_mounted_by_policy: true,
      outbound_network_request_attempted: false,
    },
    security: {
      probe_attempted: true,
      canary_command_succeeded: true,
      worker_started: false,
      worker_command_executed: false,
      credentials_read: false,
      paths_returned: false,
      hidden_suite_contents_returned: false,
      source_repository_mounted: false,
    },
    readiness: {
      isolation_backend_ready: true,
      worker_execution_ready: false,
      scientific_eligible: false,
      blockers: ["worker_runner_not_implemented", "worker_process_not_started", "isolated_evaluator_not_implemented"],
    },
    integrity: integrity(DIGIT.isolation),
  };
}

function runtimeResult(isolation) {
  return {
    schema: "kelvanor.tolvenar_runtime_probe_result.v1",
    contract_version: "2026-07-24",
    probed_at_ms: 1_785_000_210_000,
    host_environment: "linux",
    target_environment: "linux_native",
    selected_backend: isolation.selected_backend,
    test_mode: true,
    isolation_ref: { schema: isolation.schema, backend_ready: true, integrity_digest: isolation.integrity.digest },
    requirements: {
      bubblewrap: { ready: true, verified_by_isolation_canary: true },
      chromium: { family: "chromium", origin: "playwright_cache", launch_canary_passed: true, duration_ms: 412 },
      installer_tooling: { distro_id: "ubuntu", npx_available: true, python_playwright_available: false },
    },
    readiness: { runtime_ready: true, browser_runtime_ready: true, worker_browser_execution_ready: true, scientific_eligible: false, blockers: [] },
    security: {
      probe_attempted: true,
      browser_launch_attempted: true,
      browser_launch_canary_succeeded: true,
      installation_started: false,
      network_request_attempted: false,
      worker_started: false,
      credentials_read: false,
      paths_returned: false,
      raw_browser_output_returned: false,
    },
    guidance: {
      mode: "none",
      title: "Aucune installation requise",
      detail: "Chromium fonctionne déjà dans le runtime isolé.",
      command: null,
      requires_user_confirmation: true,
      network_required_if_run: false,
      administrator_may_be_required: false,
    },
    integrity: integrity(DIGIT.runtime),
  };
}

// The runtime probe's answer on a machine without Chromium: what the user is
// offered is a command to copy, never one the page runs.
export function cannedRuntimeWithoutChromium(runtime) {
  return {
    ...runtime,
    requirements: {
      ...runtime.requirements,
      chromium: { family: "chromium", origin: null, launch_canary_passed: false, duration_ms: 0 },
    },
    readiness: {
      runtime_ready: false,
      browser_runtime_ready: false,
      worker_browser_execution_ready: false,
      scientific_eligible: false,
      blockers: ["chromium_runtime_missing"],
    },
    security: { ...runtime.security, browser_launch_canary_succeeded: false },
    guidance: {
      mode: "copy_command",
      title: "Chromium requis dans Linux/WSL",
      detail: "Installe Chromium pour Playwright dans le runtime isolé, puis relance ce contrôle.",
      command: "npx --yes playwright install --with-deps chromium",
      requires_user_confirmation: true,
      network_required_if_run: true,
      administrator_may_be_required: true,
    },
  };
}

function batchRef(receipt, stackKey) {
  const ref = {
    batch_id: receipt.batch_id,
    experiment_digest: receipt.experiment_digest,
    protocol_digest: receipt.protocol_digest,
    public_seed_sha256: placeholder(DIGIT.publicSeeds),
  };
  return stackKey ? { ...ref, stack_key: stackKey } : ref;
}

function referencePilot(receipt, isolation) {
  return {
    schema: "kelvanor.tolvenar_reference_pilot_result.v1",
    contract_version: "2026-07-13",
    pilot_id: "tvp-demo-reference-run",
    host_environment: "linux",
    selected_backend: isolation.selected_backend,
    test_mode: true,
    benchmark: { id: BENCHMARK.id, track: "transport_and_isolation_pilot" },
    batch_ref: batchRef(receipt, null),
    consent: { confirmed: true, scope: "reference_worker_pilot_v1", network_access: false, paid_api_allowed: false, candidate_cli_allowed: false },
    worker: {
      kind: "deterministic_reference_fixture",
      started: true,
      command_executed: true,
      succeeded: true,
      timed_out: false,
      candidate_stack_executed: false,
      stdout_marker_verified: true,
      duration_ms: 184,
      output_files_total: 6,
      output_bytes: 3184,
    },
    evaluator: {
      kind: "deterministic_visible_gate",
      started: true,
      command_executed: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      hidden_suite_used: false,
      visible_checks_total: 6,
      visible_checks_passed: 6,
      duration_ms: 126,
      submission_digest: placeholder(DIGIT.pilotSubmission),
    },
    security: {
      process_isolation_enforced: true,
      mount_namespace_enforced: true,
      network_namespace_enforced: true,
      pid_namespace_enforced: true,
      host_root_hidden: true,
      host_sentinel_unchanged: true,
      source_repository_mounted: false,
      hidden_suite_mounted: false,
      credentials_read: false,
      paths_returned: false,
      raw_worker_output_returned: false,
      temporary_workspace_removed: true,
    },
    cost: { api_cost_eur: 0, status: "not_incurred" },
    readiness: {
      reference_runner_verified: true,
      independent_visible_evaluator_verified: true,
      candidate_worker_execution_ready: false,
      scientific_eligible: false,
      blockers: ["candidate_cli_not_executed", "hidden_suite_not_evaluated", "multi_stack_runs_not_completed", "cost_measurement_not_implemented"],
    },
    integrity: integrity(DIGIT.pilot),
  };
}

// The static gate's passing verdict on a submission: the candidate's and the
// workstack arena's receipts both carry it.
export function cannedStaticGate(submissionDigest) {
  return {
    kind: "deterministic_visible_static_gate",
    started: true,
    succeeded: true,
    timed_out: false,
    independent_process: true,
    workspace_read_only: true,
    network_namespace_enforced: true,
    hidden_suite_used: false,
    visible_checks_total: 7,
    visible_checks_passed: 7,
    duration_ms: 142,
    submission_digest: submissionDigest,
  };
}

// The visible gameplay gate as the candidate's evaluator reports it; the
// workstack arena's receipt reuses it for its own submission.
export function cannedBrowserEvaluation(submissionDigest) {
  return {
    kind: "chromium_visible_gameplay_gate",
    controller_kind: "trusted_public_contract_controller_v1",
    browser_family: "chromium",
    browser_origin: "playwright_cache",
    started: true,
    succeeded: true,
    timed_out: false,
    independent_process: true,
    workspace_read_only: true,
    execution_copy_ephemeral: true,
    network_namespace_enforced: true,
    hidden_suite_used: false,
    public_contract_only: true,
    seeds_total: 3,
    viewports_total: 3,
    checks_total: 39,
    checks_passed: 39,
    duration_ms: 4312,
    input_modes: ["keyboard", "mouse", "touch"],
    screenshots: VIEWPORTS.map((v) => ({ label: v.id, width: v.width, height: v.height, bytes: 20480, sha256: placeholder(DIGIT.screenshot) })),
    submission_digest: submissionDigest,
  };
}

function ollamaCandidate({ receipt, pilot, isolation, vault }) {
  const suite = vault.receipt;
  const submission = placeholder(DIGIT.submission);
  return {
    schema: "kelvanor.tolvenar_ollama_candidate_result.v3",
    contract_version: "2026-07-15",
    run_id: "tvo-demo-local-candidate",
    host_environment: "linux",
    selected_backend: isolation.selected_backend,
    test_mode: true,
    benchmark: { id: BENCHMARK.id, track: "local_model_hidden_holdout_candidate" },
    batch_ref: batchRef(receipt, "ollama-local"),
    reference_pilot_ref: { pilot_id: pilot.pilot_id, integrity_digest: pilot.integrity.digest },
    candidate: {
      adapter_kind: "ollama_local_hidden_browser_v3",
      candidate_id: "local-model:ollama_native:hermes3:8b",
      model_ref: "hermes3:8b",
      runtime: "native",
      environment: "ollama_native",
      model_invoked: true,
      cli_agent_invoked: false,
    },
    consent: {
      confirmed: true,
      scope: "ollama_local_hidden_holdout_candidate_v3",
      candidate_model_allowed: true,
      external_network_access: false,
      loopback_ollama_allowed: true,
      paid_api_allowed: false,
      hidden_suite_allowed: true,
      generated_code_execution_allowed: true,
    },
    budget: { max_duration_seconds: 300, max_attempts: 1, max_api_cost_eur: 0, max_output_bytes: 524288 },
    generation: {
      started: true,
      succeeded: true,
      timed_out: false,
      attempts: 1,
      duration_ms: 9321,
      prompt_eval_count: 2140,
      eval_count: 1620,
      response_chars: 12842,
      prompt_sha256: placeholder(DIGIT.prompt),
      response_sha256: placeholder(DIGIT.response),
      raw_response_returned: false,
      raw_response_persisted: false,
    },
    submission: { materialized: true, exact_topology_verified: true, files_total: 4, bytes_total: 12706, generated_code_executed: true, digest: submission },
    evaluator: cannedStaticGate(submission),
    browser_evaluator: cannedBrowserEvaluation(submission),
    hidden_suite_ref: {
      suite_id: suite.suite_id,
      suite_digest: suite.suite_digest,
      receipt_digest: suite.integrity.digest,
      hidden_seeds_total: 5,
      private_checks_total: 5,
      contents_returned: false,
    },
    hidden_evaluator: {
      kind: "chromium_hidden_holdout_gate_v1",
      controller_kind: "trusted_local_holdout_controller_v1",
      browser_family: "chromium",
      browser_origin: "playwright_cache",
      started: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      execution_copy_ephemeral: true,
      network_namespace_enforced: true,
      worker_generation_completed_before_suite_read: true,
      vault_file_mounted: false,
      runtime_seed_inputs_injected: true,
      check_families_public_in_source: true,
      vault_encrypted_at_rest: false,
      same_user_process_isolation_enforced: false,
      suite_id: suite.suite_id,
      suite_digest: suite.suite_digest,
      hidden_seeds_total: 5,
      private_checks_total: 5,
      private_checks_passed: 5,
      viewports_total: 3,
      duration_ms: 3880,
      observations_returned: false,
      screenshots_returned: false,
      hidden_seeds_returned: false,
      private_check_ids_returned: false,
      paths_returned: false,
      attestation_digest: placeholder(DIGIT.attestation),
      submission_digest: submission,
    },
    security: { ...CANDIDATE_SECURITY },
    cost: { api_cost_eur: 0, api_status: "not_incurred", local_energy_wh: null, energy_status: "not_measured" },
    readiness: {
      candidate_generation_verified: true,
      candidate_submission_structure_verified: true,
      visible_browser_execution_verified: true,
      gameplay_verified: true,
      hidden_evaluator_verified: true,
      scientific_eligible: false,
      winner_declared: false,
      blockers: ["peer_candidates_not_run", "local_energy_not_measured", "hidden_check_families_public_in_source", "same_user_vault_isolation_not_enforced"],
    },
    integrity: integrity(DIGIT.candidate),
  };
}

// The seven documents, bound to the plan and routing the page holds.
export function cannedTolvenarDocuments({ plan, routing }) {
  const vault = vaultStatus();
  const result = compileResult(plan, routing, vault);
  const sandbox = sandboxStatus(result.experiment);
  const isolation = isolationResult();
  const runtime = runtimeResult(isolation);
  const pilot = referencePilot(sandbox.receipt, isolation);
  const candidate = ollamaCandidate({ receipt: sandbox.receipt, pilot, isolation, vault });
  return { vault, result, sandbox, isolation, runtime, pilot, candidate };
}
