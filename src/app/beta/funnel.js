// @ts-check
// The activation funnel: when this build first reached each of three
// milestones, kept only in the page's local storage. Pure functions over the
// stored text, the build identity and a given time; the view does the
// storage and the clock.

import { ACTIVATION_FUNNEL_SCHEMA, ACTIVATION_MILESTONES } from "../constants.js";
import { isObject, textOf } from "../shell/values.js";

export const FUNNEL_PRIVACY = Object.freeze({
  local_only: true,
  uploaded_automatically: false,
  contains_prompt: false,
  contains_model_output: false,
  contains_machine_identifier: false,
  contains_file_path: false,
});



// The build identity a funnel belongs to, from the release proof record.
export function activationIdentity(proof) {
  return {
    app_version: textOf(proof?.app_version),
    build_id: textOf(proof?.build_id),
    release_channel: textOf(proof?.channel),
  };
}

function comparable(identity) {
  return textOf(identity?.app_version) !== "" && textOf(identity?.build_id) !== "" && textOf(identity?.build_id) !== "unknown-build";
}

function identityKey(identity) {
  return [identity?.app_version, identity?.build_id, identity?.release_channel].map((value) => textOf(value)).join("|");
}

// A running build that cannot tell what it is keeps whatever is stored; a
// comparable one replaces a funnel of another (or an unknown) build.
function identityChanged(stored, current) {
  return comparable(current) && (!comparable(stored) || identityKey(stored) !== identityKey(current));
}

function reachedAt(value) {
  return typeof value === "string" && value !== "" ? value : null;
}

export function freshFunnel(identity, nowIso) {
  return {
    schema: ACTIVATION_FUNNEL_SCHEMA,
    created_at: nowIso,
    build: { ...identity },
    milestones: Object.fromEntries(ACTIVATION_MILESTONES.map((key) => [key, null])),
    privacy: { ...FUNNEL_PRIVACY },
  };
}

// The stored funnel when it is this build's, else a fresh one (not stored
// until a milestone is recorded).
export function funnelFromStored(storedText, identity, nowIso) {
  let stored = null;
  if (typeof storedText === "string") {
    try {
      stored = JSON.parse(storedText);
    } catch {
      stored = null;
    }
  }
  const usable =
    isObject(stored) &&
    stored.schema === ACTIVATION_FUNNEL_SCHEMA &&
    isObject(stored.milestones) &&
    isObject(stored.build) &&
    !identityChanged(stored.build, identity);
  return usable ? stored : freshFunnel(identity, nowIso);
}

// The funnel with `key` reached at `atIso`, and whether anything changed: a
// key outside the three milestones, or one already reached, changes nothing.
export function recordMilestone(funnel, key, atIso) {
  if (!ACTIVATION_MILESTONES.includes(key) || reachedAt(funnel.milestones?.[key])) return { funnel, changed: false };
  const milestones = Object.fromEntries(
    ACTIVATION_MILESTONES.map((name) => [name, name === key ? atIso : reachedAt(funnel.milestones?.[name])]),
  );
  const { updated_at: _previous, ...rest } = funnel;
  return { funnel: { ...rest, milestones, privacy: { ...FUNNEL_PRIVACY }, updated_at: atIso }, changed: true };
}

function elapsedMs(fromIso, toIso) {
  const from = Date.parse(fromIso ?? "");
  const to = Date.parse(toIso ?? "");
  return Number.isFinite(from) && Number.isFinite(to) && to >= from ? to - from : null;
}

// What other views receive.
export function funnelSnapshot(funnel, identity) {
  const milestones = Object.fromEntries(
    ACTIVATION_MILESTONES.map((key) => {
      const at = reachedAt(funnel?.milestones?.[key]);
      return [key, { reached: at !== null, first_at: at ?? "" }];
    }),
  );
  const build = isObject(funnel?.build) ? funnel.build : identity;
  return {
    schema: ACTIVATION_FUNNEL_SCHEMA,
    build: { app_version: textOf(build.app_version), build_id: textOf(build.build_id), release_channel: textOf(build.release_channel) },
    privacy: { ...FUNNEL_PRIVACY },
    milestones,
    completed: ACTIVATION_MILESTONES.every((key) => milestones[key].reached),
    scan_to_first_benchmark_ms: elapsedMs(
      reachedAt(funnel?.milestones?.scan_success),
      reachedAt(funnel?.milestones?.first_benchmark_success),
    ),
  };
}
