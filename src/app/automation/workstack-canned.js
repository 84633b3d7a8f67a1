// @ts-check
// The automation hook's canned board observation and compiled plan. Their
// digests are placeholders, and `test_mode` lets the panels draw them
// outside the window while every action stays with the backend.

const placeholder = (digit) => digit.repeat(64);

function cannedCard(sourceKey, name, contract) {
  return {
    source_key: sourceKey,
    source_id: sourceKey.slice("planka:".length),
    lane_id: "lane-ready",
    lane_name: "Ready for Agent",
    work_state: "ready_for_agent",
    name,
    position: 65536,
    due_date: null,
    updated_at: "2026-07-10T08:00:00.000Z",
    is_closed: false,
    labels: contract.permission_boundaries,
    contract: { acceptance_checks_completed: 0, human_approval_required: true, execution_allowed: false, ...contract },
  };
}

export function cannedBoardObserverResult() {
  return {
    schema: "kelvanor.board_observer_result.v1",
    contract_version: "2026-07-12",
    adapter: "planka",
    adapter_profile: "planka-openapi-2.0.1",
    read_only: true,
    credential_persisted: false,
    raw_payload_returned: false,
    test_mode: true,
    snapshot: {
      schema: "kelvanor.board_snapshot.v1",
      contract_version: "2026-07-12",
      adapter: "planka",
      read_only: true,
      observed_at_ms: 1_785_000_000_000,
      source: { adapter: "planka", instance_url: "https://planka.exemple.fr/", board_id: "board-demo", source_key_prefix: "planka:" },
      board: { name: "Kelvanor Workstack", project_id: "project-demo", updated_at: "2026-07-10T08:00:00.000Z" },
      counts: { lanes: 6, cards: 12, incomplete_contracts: 3 },
      states: { inbox: 4, ready_for_agent: 2, in_progress: 1, blocked: 1, review_required: 1, done: 4, archived: 0, unmapped: 0 },
      lanes: [],
      cards: [
        cannedCard("planka:card-ready-1", "Construire Vodavo Dizu v1", {
          status: "complete",
          missing: [],
          context_present: true,
          acceptance_checks_total: 3,
          permission_boundaries: ["safe_to_execute"],
        }),
        cannedCard("planka:card-ready-2", "Auditer le rendu Android", {
          status: "incomplete",
          missing: ["permission_boundary"],
          context_present: true,
          acceptance_checks_total: 2,
          permission_boundaries: [],
        }),
      ],
      warnings: ["incomplete_card_contracts"],
      evidence: { source_response_sha256: placeholder("a"), adapter_profile: "planka-openapi-2.0.1" },
      privacy: {
        raw_descriptions_returned: false,
        comments_returned: false,
        users_returned: false,
        attachments_returned: false,
        custom_fields_returned: false,
        api_key_returned: false,
      },
      permissions: { read_board: true, write_board: false, move_cards: false, create_comments: false, execute_work: false },
      detected_permission_labels: ["safe_to_execute"],
    },
  };
}

const stage = (id, role, action, enabled) => ({ id, role, action, enabled, status: enabled ? "required" : "not_started" });

export function cannedWorkstackCompileResult() {
  return {
    schema: "kelvanor.workstack_compile_result.v1",
    contract_version: "2026-07-12",
    compiler: "kelvanor-workstack-composer-v0",
    execution_started: false,
    raw_context_returned: false,
    test_mode: true,
    plan: {
      schema: "kelvanor.workstack.v1",
      contract_version: "2026-07-12",
      workstack_id: "ws-demo-vodavo-dizu",
      created_at_ms: 1_785_000_030_000,
      status: "ready_for_human_review",
      execution_enabled: false,
      source: { type: "board_card", source_key: "planka:card-ready-1", adapter: "planka" },
      objective: {
        title: "Construire Vodavo Dizu v1",
        context_mode: "local_digest",
        context_digest: placeholder("b"),
        raw_context_included: false,
        acceptance_checks_total: 3,
        permission_boundaries: ["safe_to_execute"],
      },
      readiness: { ready: true, blockers: [], human_review_required: true },
      routing: {
        priority: "balanced",
        capability_weights_percent: { quality: 25, reliability: 25, speed: 20, cost: 15, privacy: 15 },
        worker_assignment: "unassigned",
        brand_locked: false,
      },
      budget: { max_workers: 2, max_attempts_per_stage: 1, max_duration_seconds: 1800, max_api_cost_eur: 0, cloud_allowed: false },
      stages: [
        stage("scope", "human_owner", "confirm_scope", true),
        stage("plan", "planner", "produce_bounded_plan", false),
        stage("execute", "worker", "produce_isolated_patch_or_artifact", false),
        stage("verify", "independent_verifier", "rerun_acceptance_checks", false),
        stage("approve", "human_owner", "approve_merge_or_delivery", false),
      ],
      policy: {
        plan_only: true,
        start_agents: false,
        create_worktrees: false,
        write_board: false,
        publish: false,
        merge: false,
        human_gate_non_delegable: true,
      },
      privacy: { raw_context_included: false, raw_board_description_included: false, credentials_included: false, persisted: false },
      integrity: {
        algorithm: "SHA-256",
        canonicalization: "recursive-key-sort-json-v1",
        scope: "canonical_document_without_integrity",
        digest: placeholder("c"),
      },
    },
  };
}
