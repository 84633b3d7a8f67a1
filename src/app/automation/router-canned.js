// @ts-check
// The automation hook's canned routing proposal for the canned workstack
// plan: five declared capabilities, three roles filled, nothing started.
// Its digests are placeholders, and `test_mode` lets the panel draw it
// outside the window while routing itself stays with the backend.

const placeholder = (digit) => digit.repeat(64);

const NO_CREDENTIALS = { credentials_read_by_kelvanor: false, owner: "vendor_cli", quota_verified: false, status: "not_inspected" };

function cli(id, provider, label, environment, version, executable, capabilities) {
  return {
    id: `${id}:${environment}`,
    provider,
    label,
    kind: "official_cli",
    environment,
    available: version !== null,
    version,
    executable,
    capabilities,
    access_mode: "vendor_cli",
    cost_mode: "subscription_or_vendor_quota_unknown",
    auth: NO_CREDENTIALS,
    evidence: {
      command_path_returned: false,
      credential_files_read_by_kelvanor: false,
      kind: "bounded_version_command",
      network_request_by_kelvanor: false,
      status: version === null ? "not_found" : "version_command_succeeded",
      timeout_ms: 4000,
    },
  };
}

const LOCAL_MODEL = {
  id: "local-model:ollama_native:hermes3:8b",
  provider: "ollama",
  label: "hermes3:8b · Ollama natif",
  kind: "local_model",
  environment: "ollama_native",
  available: true,
  version: null,
  executable: "ollama",
  capabilities: ["analysis", "local_inference", "orchestration", "planning", "privacy_local", "writing"],
  access_mode: "local_inference",
  cost_mode: "local_energy",
  auth: { credentials_read_by_kelvanor: false, owner: "local_runtime", quota_verified: false, status: "not_required" },
  evidence: {
    command_path_returned: false,
    credential_files_read_by_kelvanor: false,
    kind: "machine_scan_installed_model",
    network_request_by_kelvanor: false,
    size_gb: 4.7,
    status: "reported_installed",
  },
};

function assignment(role, candidate, score, reasons) {
  return {
    candidate_id: candidate.id,
    candidate_label: candidate.label,
    confidence: "declared_capability_match",
    reasons,
    role,
    score,
    task_execution_started: false,
  };
}

// The desktop program of this build runs on Linux, so the tools that the
// routing finds beside it are named for Linux; the WSL ones keep their word.
export function cannedCapabilityRouterResult() {
  const codex = cli("codex-cli", "openai", "Codex CLI · WSL", "wsl_default", "0.144.1", "codex", [
    "analysis", "audit", "code", "planning", "repository_edit", "tests",
  ]);
  const claude = cli("claude-code", "anthropic", "Claude Code · Linux", "linux_native", "2.1.206", "claude", [
    "analysis", "audit", "code", "planning", "repository_edit", "research", "tests", "writing",
  ]);
  const hermes = cli("hermes-agent", "nous-research", "Hermes Agent · WSL", "wsl_default", null, "hermes", [
    "analysis", "local_tools", "orchestration", "planning", "writing",
  ]);
  const kimi = cli("kimi-code", "moonshot-ai", "Kimi Code · Linux", "linux_native", "1.2.3", "kimi", [
    "analysis", "audit", "code", "orchestration", "planning", "repository_edit", "research", "tests", "writing",
  ]);
  return {
    schema: "kelvanor.capability_router_result.v1",
    contract_version: "2026-07-12",
    router: "kelvanor-capability-router-v0",
    generated_at_ms: 1_785_000_060_000,
    dry_run: true,
    execution_started: false,
    credentials_read: false,
    repository_scanned: false,
    repository_modified: false,
    network_called: false,
    test_mode: true,
    workstack_ref: { integrity_digest: placeholder("c"), source_key: "planka:card-ready-1", workstack_id: "ws-demo-vodavo-dizu" },
    objective_kind: "code",
    candidates: [codex, claude, hermes, kimi, LOCAL_MODEL],
    routing: {
      assignments: [
        assignment("planner", LOCAL_MODEL, 57, ["capability:planning", "capability:analysis", "role:orchestration", "evidence:available"]),
        assignment("worker", codex, 65, ["capability:code", "capability:repository_edit", "capability:tests", "evidence:available"]),
        assignment("independent_verifier", claude, 65, ["capability:audit", "capability:tests", "capability:analysis", "evidence:available"]),
      ],
      brand_locked: false,
      independent_verifier_enforced: true,
      performance_benchmark_used: false,
      schema: "kelvanor.capability_routing.v1",
      selection_basis: "declared_capabilities_and_local_evidence_v1",
      status: "proposal_complete",
      subscription_quota_verified: false,
      unresolved_roles: [],
      workstack_ready: true,
    },
    policy: {
      create_worktrees: false,
      detect_only: true,
      human_approval_required_before_execution: true,
      merge: false,
      modify_repository: false,
      publish: false,
      spend_api_credit: false,
      start_agents: false,
      write_board: false,
    },
    privacy: {
      command_paths_returned: false,
      credential_files_read_by_kelvanor: false,
      persisted: false,
      raw_task_context_returned: false,
      tokens_returned: false,
    },
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: placeholder("e"),
    },
  };
}
