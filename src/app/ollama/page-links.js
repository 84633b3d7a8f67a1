// @ts-check
// How the model views reach the rest of the page: functions of other
// features are called through the shared registry when they exist, so a view
// never pretends that a step it cannot run has happened.

import { callFeature, callFeatureLogged } from "../feature-functions.js";

export { callFeature };

// A redraw of another panel must not undo the result this view shows.
export function redrawFeatures(names) {
  for (const name of names) callFeatureLogged(name);
}
