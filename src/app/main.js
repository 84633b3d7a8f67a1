// Entry of the main page script. Import order is evaluation order: the
// bootstrap runs first and stops everything after it when a logic module is
// missing.
import "./bootstrap.js";
import "./constants.js";
