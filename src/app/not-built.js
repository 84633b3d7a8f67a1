// @ts-check
// Names that the wiring, the start-up sequence or a feature calls by string
// while the panel that owns them is not in this build. A control bound to one
// of them is disabled and says "Action indisponible dans cette version : …";
// a call does nothing. A test fails on a called name that is neither
// registered nor listed here, and on a listed name that a feature registers,
// so this list shrinks as the panels arrive.
export const NOT_BUILT_NAMES = Object.freeze([
  // WSL installer of the runtime panel
  "copyWslCommand",
]);
