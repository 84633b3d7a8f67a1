// Test build of the main script: the real page, plus a handle on its state
// and feature registry, so a test can hand the ledger panel the source
// document another view would have produced.
import "../../../src/app/main.js";
import { state } from "../../../src/app/bootstrap.js";
import { callFeature } from "../../../src/app/feature-functions.js";

window.__evidenceTest = { state, call: callFeature };
