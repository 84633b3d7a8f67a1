// Classic script entry: publishes the release update policy as one frozen
// global for the main script, which stops without it.
import {
  artifactExtension,
  artifactForPlatform,
  compareNumericBuildIds,
  compareSemanticVersions,
  normalizeDesktopPlatform,
  releaseAuthorizationValid,
  updateStatus,
} from "./release-update-policy/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = Object.freeze({
  releaseAuthorizationValid,
  normalizeDesktopPlatform,
  artifactExtension,
  artifactForPlatform,
  compareSemanticVersions,
  compareNumericBuildIds,
  updateStatus,
});
