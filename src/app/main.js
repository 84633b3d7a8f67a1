// @ts-check
// Entry of the main page script. Import order is evaluation order: the
// bootstrap runs first and stops everything after it when a logic module is
// missing; the backend entrance is installed; the features register
// themselves in the feature table; the wiring binds every control, then the
// start-up sequence runs.
import "./bootstrap.js";
import "./page-backend.js";
import "./constants.js";
import "./features.js";
import { wirePage } from "./wiring.js";
import { startPage } from "./startup.js";

wirePage();
startPage();
