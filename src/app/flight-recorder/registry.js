// @ts-check
// The flight recorder's entries in the page's feature registry.
import {
  compareFlightRecorderCaptures,
  flightRecorderCapture,
  flightRecorderCaptureFromBenchmark,
  flightRecorderExportDocument,
  flightRecorderMarkdown,
  flightRecorderSummary,
  performanceEpisodeForBaseline,
  performanceTrendForBenchmark,
  restorePreviousFlightRecorderReference,
  saveFlightRecorderReference,
} from "./flight-recorder-view.js";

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
  restorePreviousFlightRecorderReference,
};
