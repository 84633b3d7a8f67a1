// @ts-check
// The private workload tests' entries in the page's feature registry.
import {
  evaluatePrivateWorkloadPack,
  privateWorkloadInstalledModels,
  privateWorkloadMarkdown,
  privateWorkloadPack,
  privateWorkloadPackSummary,
  privateWorkloadPacks,
  privateWorkloadPolicy,
} from "./private-workload-view.js";

export const PRIVATE_TEST_FUNCTIONS = {
  privateWorkloadPolicy,
  privateWorkloadPacks,
  privateWorkloadPack,
  privateWorkloadInstalledModels,
  evaluatePrivateWorkloadPack,
  privateWorkloadPackSummary,
  privateWorkloadMarkdown,
};
