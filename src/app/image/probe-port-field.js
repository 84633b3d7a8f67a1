// @ts-check
// The ComfyUI port the probe and the image benchmark both talk to, read from
// the one field the two panels share.
import { els } from "../shell/elements.js";
import { portFromFieldText } from "./probe-text.js";

export function imageRuntimeProbeRequest() {
  const field = els.imageRuntimePort;
  return { port: portFromFieldText(field ? field.value : null) };
}
