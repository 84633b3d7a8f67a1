// Test build of the main script: the real page, plus the board observer's
// redraw, so a test can show the panel the fields it filled in enable.
import "../../../src/app/main.js";
import { renderBoardObserverPanel } from "../../../src/app/workstack/board-observer-view.js";

window.__evidenceTest = { renderBoardObserverPanel };
