// @ts-check
// The workspace shell and every feature bind their own controls in their
// mount, once, while the main script runs and before the wiring's delegated
// listener, and take in their mount what they read from the floors above
// (hand-ins.js): a new feature adds its mount and its table here. The
// tables are listed for the tests that check the document holds every
// control a feature binds.
import { HANDED_IN } from "./hand-ins.js";
import { mountPageFacts } from "./page-facts.js";
import { mountOllama } from "./ollama/mount.js";
import { mountMachineContext } from "./machine/mount.js";
import { NAVIGATION_CONTROLS, mountNavigation } from "./shell/navigation-controls.js";
import { MACHINE_CONTROLS, mountMachine } from "./machine-panel/mount.js";
import { LOCAL_EXPORTS_CONTROLS, mountLocalExports } from "./local-exports/mount.js";
import { VERDICT_CONTROLS, mountVerdict } from "./verdict/mount.js";
import { TWIN_CONTROLS, mountTwin } from "./twin/mount.js";
import { FIELD_TEST_CONTROLS, mountFieldTest } from "./field-test/mount.js";
import { JOURNEY_CONTROLS, mountJourney } from "./journey/mount.js";
import { RECOMMENDATION_CONTROLS, mountRecommendation } from "./recommendation/mount.js";
import { BENCHMARK_CONTROLS, mountBenchmark } from "./benchmark/mount.js";
import { AUTOPILOT_CONTROLS, mountAutopilot } from "./autopilot/mount.js";
import { FLIGHT_RECORDER_CONTROLS, mountFlightRecorder } from "./flight-recorder/mount.js";
import { CHAT_CONTROLS, mountChat } from "./chat/mount.js";
import { NIVALUNE_CONTROLS, mountNivalune } from "./nivalune/mount.js";
import { ARENA_CONTROLS, mountArena } from "./arena/mount.js";
import { PRIVATE_TESTS_CONTROLS, mountPrivateTests } from "./private-tests/mount.js";
import { RUNTIME_CONTROLS, mountRuntime } from "./runtime/mount.js";
import { EVIDENCE_CONTROLS, mountEvidence } from "./evidence/mount.js";
import { PROOF_CONTROLS, mountProof } from "./proof/mount.js";
import { HISTORY_CONTROLS, mountHistory } from "./history/mount.js";
import { READINESS_CONTROLS, mountReadiness } from "./readiness/mount.js";
import { PASSPORT_CONTROLS, mountPassport } from "./passport/mount.js";
import { COMMONS_CONTROLS, mountCommons } from "./commons/mount.js";
import { LOCAL_HISTORY_CONTROLS, mountLocalHistory } from "./local-history/mount.js";
import { ACCOUNT_CONTROLS, mountAccount } from "./account/mount.js";
import { RELEASE_CONTROLS, mountRelease } from "./release/mount.js";
import { BETA_CONTROLS, mountBeta } from "./beta/mount.js";
import { IMAGE_CONTROLS, mountImage } from "./image/mount.js";
import { MCP_CONTROLS, mountMcp } from "./mcp/mount.js";
import { LANE_CONTROLS, mountLane } from "./lane/mount.js";
import { WORKSTACK_CONTROLS, mountWorkstack } from "./workstack/mount.js";
import { AGENTS_CONTROLS, mountAgents } from "./agents/mount.js";
import { ROUTER_CONTROLS, mountRouter } from "./router/mount.js";
import { TOLVENAR_CONTROLS, mountTolvenar } from "./tolvenar/mount.js";

export const FEATURE_CONTROLS = [NAVIGATION_CONTROLS, MACHINE_CONTROLS, LOCAL_EXPORTS_CONTROLS, VERDICT_CONTROLS, TWIN_CONTROLS, FIELD_TEST_CONTROLS, JOURNEY_CONTROLS, RECOMMENDATION_CONTROLS, BENCHMARK_CONTROLS, AUTOPILOT_CONTROLS, FLIGHT_RECORDER_CONTROLS, CHAT_CONTROLS, NIVALUNE_CONTROLS, ARENA_CONTROLS, PRIVATE_TESTS_CONTROLS, RUNTIME_CONTROLS, EVIDENCE_CONTROLS, PROOF_CONTROLS, HISTORY_CONTROLS, READINESS_CONTROLS, PASSPORT_CONTROLS, COMMONS_CONTROLS, LOCAL_HISTORY_CONTROLS, ACCOUNT_CONTROLS, RELEASE_CONTROLS, BETA_CONTROLS, IMAGE_CONTROLS, MCP_CONTROLS, LANE_CONTROLS, WORKSTACK_CONTROLS, AGENTS_CONTROLS, ROUTER_CONTROLS, TOLVENAR_CONTROLS];

export function mountFeatures() {
  mountPageFacts(HANDED_IN.pageFacts);
  mountOllama(HANDED_IN.ollama);
  mountMachineContext(HANDED_IN.machineContext);
  mountNavigation(HANDED_IN.shell);
  mountMachine(HANDED_IN.machine);
  mountLocalExports(HANDED_IN.localExports);
  mountVerdict(HANDED_IN.verdict);
  mountTwin(HANDED_IN.twin);
  mountFieldTest(HANDED_IN.fieldTest);
  mountJourney();
  mountRecommendation(HANDED_IN.recommendation);
  mountBenchmark(HANDED_IN.benchmark);
  mountAutopilot(HANDED_IN.autopilot);
  mountFlightRecorder(HANDED_IN.flightRecorder);
  mountNivalune();
  mountArena(HANDED_IN.arena);
  mountPrivateTests(HANDED_IN.privateTests);
  mountRuntime(HANDED_IN.runtime);
  mountEvidence(HANDED_IN.evidence);
  mountProof(HANDED_IN.proof);
  mountHistory();
  mountReadiness(HANDED_IN.readiness);
  mountPassport(HANDED_IN.passport);
  mountCommons(HANDED_IN.commons);
  mountLocalHistory(HANDED_IN.localHistory);
  mountAccount();
  mountRelease(HANDED_IN.release);
  mountBeta(HANDED_IN.beta);
  mountImage(HANDED_IN.image);
  mountMcp();
  mountLane();
  mountWorkstack(HANDED_IN.workstack);
  mountAgents();
  mountRouter(HANDED_IN.router);
  mountTolvenar(HANDED_IN.tolvenar);
  // The chat draws its presets as it mounts, from the machine context, the
  // activation funnel and the release, which read what their own mounts
  // were handed: it mounts once every other feature has.
  mountChat();
}
