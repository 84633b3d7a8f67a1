// @ts-check
// The account panel's entries in the page's feature registry.
import { revokeProofShareFlow } from "./revoke-share-state.js";

export const ACCOUNT_FUNCTIONS = {
  revokeProofShareFlow,
};
