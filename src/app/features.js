// @ts-check
// The composition of the page: every feature's registry goes into the
// feature table here, once, before the automation hook reads it. A registry
// lists only what the hook hands out; a feature with nothing to hand out has
// none. Nothing else imports the registries, so the feature table stays a
// leaf.
import { registerFeatures } from "./feature-functions.js";
import { MODEL_FUNCTIONS } from "./ollama/registry.js";
import { RUNTIME_FUNCTIONS } from "./runtime/registry.js";
import { BENCHMARK_FUNCTIONS } from "./benchmark/registry.js";
import { RECOMMENDATION_FUNCTIONS } from "./recommendation/registry.js";
import { CHAT_FUNCTIONS } from "./chat/registry.js";
import { PRIVATE_TEST_FUNCTIONS } from "./private-tests/registry.js";
import { NIVALUNE_FUNCTIONS } from "./nivalune/registry.js";
import { ARENA_FUNCTIONS } from "./arena/registry.js";
import { AUTOPILOT_FUNCTIONS } from "./autopilot/registry.js";
import { FLIGHT_RECORDER_FUNCTIONS } from "./flight-recorder/registry.js";
import { MACHINE_FUNCTIONS } from "./machine-panel/registry.js";
import { FIELD_TEST_FUNCTIONS } from "./field-test/registry.js";
import { WORKSTACK_FUNCTIONS } from "./workstack/registry.js";
import { IMAGE_FUNCTIONS } from "./image/registry.js";
import { MCP_FUNCTIONS } from "./mcp/registry.js";
import { LANE_FUNCTIONS } from "./lane/registry.js";
import { PROOF_FUNCTIONS } from "./proof/registry.js";
import { HISTORY_FUNCTIONS } from "./history/registry.js";
import { LOCAL_EXPORT_FUNCTIONS } from "./local-exports/registry.js";
import { READINESS_FUNCTIONS } from "./readiness/registry.js";
import { PASSPORT_FUNCTIONS } from "./passport/registry.js";
import { ACCOUNT_FUNCTIONS } from "./account/registry.js";
import { BETA_FUNCTIONS } from "./beta/registry.js";
import { COMMONS_FUNCTIONS } from "./commons/registry.js";
import { AGENT_FUNCTIONS } from "./agents/registry.js";
import { ROUTER_FUNCTIONS } from "./router/registry.js";
import { AUTOMATION_FUNCTIONS } from "./automation/registry.js";

const FEATURE_REGISTRIES = [
  MODEL_FUNCTIONS,
  RUNTIME_FUNCTIONS,
  BENCHMARK_FUNCTIONS,
  RECOMMENDATION_FUNCTIONS,
  CHAT_FUNCTIONS,
  PRIVATE_TEST_FUNCTIONS,
  NIVALUNE_FUNCTIONS,
  ARENA_FUNCTIONS,
  AUTOPILOT_FUNCTIONS,
  FLIGHT_RECORDER_FUNCTIONS,
  MACHINE_FUNCTIONS,
  FIELD_TEST_FUNCTIONS,
  WORKSTACK_FUNCTIONS,
  IMAGE_FUNCTIONS,
  MCP_FUNCTIONS,
  LANE_FUNCTIONS,
  PROOF_FUNCTIONS,
  HISTORY_FUNCTIONS,
  LOCAL_EXPORT_FUNCTIONS,
  READINESS_FUNCTIONS,
  PASSPORT_FUNCTIONS,
  ACCOUNT_FUNCTIONS,
  BETA_FUNCTIONS,
  COMMONS_FUNCTIONS,
  AGENT_FUNCTIONS,
  ROUTER_FUNCTIONS,
  AUTOMATION_FUNCTIONS,
];

for (const entries of FEATURE_REGISTRIES) registerFeatures(entries);
