// @ts-check
// The commons panel's entries in the page's feature registry.
import { setBenchmarkCommonsNetworkConsent } from "./commons-view.js";

export const COMMONS_FUNCTIONS = {
  setBenchmarkCommonsNetworkConsent,
};
