// @ts-check
// The page's store, created once from the declared slices before any feature
// module runs, so features import it as they import the shell.
import { createStore } from "./shell/store.js";
import { PAGE_SLICES } from "./page-slices.js";

export const pageStore = createStore(PAGE_SLICES);
