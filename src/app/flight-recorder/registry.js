// @ts-check
// The flight recorder's entries in the page's feature registry.
import {
  activateFlightRecorderReference,
  compareFlightRecorderCaptures,
  copyFlightRecorderJson,
  copyFlightRecorderMarkdown,
  flightRecorderCapture,
  flightRecorderCaptureFromBenchmark,
  flightRecorderExportDocument,
  flightRecorderMarkdown,
  flightRecorderSummary,
  performanceEpisodeForBaseline,
  performanceTrendForBenchmark,
  renderFlightRecorder,
  restorePreviousFlightRecorderReference,
  saveFlightRecorderReference,
} from "./flight-recorder-view.js";
import { compareCurrentFlightRecorder } from "./compare-action.js";

export const FLIGHT_RECORDER_FUNCTIONS = {
  flightRecorderCapture,
  flightRecorderCaptureFromBenchmark,
  compareFlightRecorderCaptures,
  performanceTrendForBenchmark,
  performanceEpisodeForBaseline,
  flightRecorderSummary,
  flightRecorderExportDocument,
  flightRecorderMarkdown,
  saveFlightRecorderReference,
  activateFlightRecorderReference,
  restorePreviousFlightRecorderReference,
  compareCurrentFlightRecorder,
  copyFlightRecorderJson,
  copyFlightRecorderMarkdown,
  renderFlightRecorder,
};
