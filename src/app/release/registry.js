// @ts-check
// The release strip's entries in the page's feature registry.

import {
  currentDesktopPlatform,
  formatBytes,
  loadReleaseMetadata,
  normalizeDesktopPlatform,
  releaseArtifactExtension,
  releaseArtifactForPlatform,
  releaseProof,
  releaseUpdateStatus,
  renderReleaseFallback,
  renderReleaseMetadata,
  shortHash,
} from "./release-view.js";
import {
  initializeAppMetadata,
  loadAppBuildInfo,
  loadContentSignals,
  loadDesktopManifest,
  renderDesktopManifest,
} from "./app-metadata-view.js";

export const RELEASE_FUNCTIONS = {
  initializeAppMetadata,
  loadAppBuildInfo,
  loadDesktopManifest,
  renderDesktopManifest,
  loadContentSignals,
  loadReleaseMetadata,
  renderReleaseMetadata,
  renderReleaseFallback,
  releaseUpdateStatus,
  releaseProof,
  currentDesktopPlatform,
  releaseArtifactForPlatform,
  releaseArtifactExtension,
  normalizeDesktopPlatform,
  formatBytes,
  shortHash,
};
