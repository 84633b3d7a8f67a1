// How the model views reach the rest of the page: functions of other
// features are called through the shared registry when they exist, so a view
// never pretends that a step it cannot run has happened.

import { callFeature } from "../feature-functions.js";

export { callFeature };

export function redrawFeatures(names) {
  for (const name of names) {
    try {
      callFeature(name);
    } catch (error) {
      // A redraw of another panel must not undo the result this view shows.
      console.error(error);
    }
  }
}
