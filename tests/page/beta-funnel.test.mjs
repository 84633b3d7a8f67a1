// The activation funnel: which stored funnel a build keeps, milestones kept
// at their first time, and the snapshot other views read.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  activationIdentity,
  freshFunnel,
  funnelFromStored,
  funnelSnapshot,
  recordMilestone,
} from "../../src/app/beta/funnel.js";

const NOW = "2026-12-17T09:00:00.000Z";
const identity = (build_id, app_version = "0.1.2") => ({ app_version, build_id, release_channel: "rc" });
const stored = (build, milestones = {}) =>
  JSON.stringify({
    ...freshFunnel(build, "2026-12-01T00:00:00.000Z"),
    milestones: { scan_success: null, recommended_model_ready: null, first_benchmark_success: null, ...milestones },
  });

describe("which stored funnel a build reads", () => {
  const kept = stored(identity("20261201000000"), { scan_success: "2026-12-01T10:00:00.000Z" });
  const cases = [
    ["nothing stored", null, identity("20261201000000"), false],
    ["the same build", kept, identity("20261201000000"), true],
    ["another build id", kept, identity("20261217000000"), false],
    ["another version of the same build id", kept, identity("20261201000000", "0.1.3"), false],
    ["a running build that cannot tell what it is keeps any funnel", kept, identity("unknown-build"), true],
    ["a stored unknown build is replaced by a comparable one", stored(identity("unknown-build")), identity("20261201000000"), false],
    ["a corrupt text", "{not json", identity("20261201000000"), false],
    ["another schema", kept.replace("kelvanor.activation_funnel.v1", "other.v1"), identity("20261201000000"), false],
    ["no milestones", JSON.stringify({ schema: "kelvanor.activation_funnel.v1", build: identity("20261201000000") }), identity("20261201000000"), false],
  ];
  for (const [name, text, current, keeps] of cases) {
    test(name, () => {
      const funnel = funnelFromStored(text, current, NOW);
      if (keeps) {
        assert.equal(funnel.created_at, "2026-12-01T00:00:00.000Z");
      } else {
        assert.deepEqual(funnel, freshFunnel(current, NOW));
      }
    });
  }
});

describe("recording milestones", () => {
  const fresh = freshFunnel(identity("20261217000000"), NOW);

  test("a fresh funnel: nothing reached, nothing completed, no duration", () => {
    const snapshot = funnelSnapshot(fresh, identity("20261217000000"));
    assert.deepEqual(snapshot.milestones, {
      scan_success: { reached: false, first_at: "" },
      recommended_model_ready: { reached: false, first_at: "" },
      first_benchmark_success: { reached: false, first_at: "" },
    });
    assert.equal(snapshot.completed, false);
    assert.equal(snapshot.scan_to_first_benchmark_ms, null);
    assert.deepEqual(Object.keys(snapshot), ["schema", "build", "privacy", "milestones", "completed", "scan_to_first_benchmark_ms"]);
  });

  test("a milestone keeps its first time, and a key outside the list changes nothing", () => {
    const first = recordMilestone(fresh, "scan_success", "2026-12-17T09:01:00.000Z");
    assert.equal(first.changed, true);
    assert.equal(first.funnel.updated_at, "2026-12-17T09:01:00.000Z");
    const again = recordMilestone(first.funnel, "scan_success", "2026-12-17T09:05:00.000Z");
    assert.equal(again.changed, false);
    assert.equal(again.funnel.milestones.scan_success, "2026-12-17T09:01:00.000Z");
    assert.equal(recordMilestone(first.funnel, "telemetry", NOW).changed, false);
    assert.equal(fresh.milestones.scan_success, null, "the given funnel is not changed");
  });

  test("all three reached: completed, with the time from scan to benchmark", () => {
    let funnel = fresh;
    for (const [key, at] of [
      ["scan_success", "2026-12-17T09:00:00.000Z"],
      ["recommended_model_ready", "2026-12-17T09:02:00.000Z"],
      ["first_benchmark_success", "2026-12-17T09:03:30.000Z"],
    ]) {
      funnel = recordMilestone(funnel, key, at).funnel;
    }
    const snapshot = funnelSnapshot(funnel, identity("20261217000000"));
    assert.equal(snapshot.completed, true);
    assert.equal(snapshot.scan_to_first_benchmark_ms, 210_000);
    assert.deepEqual(Object.keys(funnel), ["schema", "created_at", "build", "milestones", "privacy", "updated_at"]);
  });

  test("a first benchmark before the first scan gives no duration", () => {
    let funnel = recordMilestone(fresh, "first_benchmark_success", "2026-12-17T08:00:00.000Z").funnel;
    funnel = recordMilestone(funnel, "scan_success", "2026-12-17T09:00:00.000Z").funnel;
    assert.equal(funnelSnapshot(funnel, identity("x")).scan_to_first_benchmark_ms, null);
  });

  test("the identity comes from the release proof record", () => {
    assert.deepEqual(activationIdentity({ app_version: "0.1.2", build_id: "b", channel: "rc", other: 1 }), {
      app_version: "0.1.2",
      build_id: "b",
      release_channel: "rc",
    });
  });
});
