// @ts-check
// Entry of the main page script. Import order is evaluation order: the
// bootstrap runs first and stops everything after it when a logic module is
// missing; the backend entrance is installed; the features register the
// automation hook's members in the feature table; each feature binds its own
// controls, the wiring binds what the markup's data attributes name, then the
// start-up sequence runs its composed steps.
import "./bootstrap.js";
import "./page-backend.js";
import "./constants.js";
import "./features.js";
import { mountFeatures } from "./mounts.js";
import { wirePage } from "./wiring.js";
import { startPage } from "./startup.js";
import { START_STEPS } from "./start-steps.js";

mountFeatures();
wirePage();
startPage(START_STEPS);
