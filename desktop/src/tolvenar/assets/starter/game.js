"use strict";

globalThis.__VODAVO_DIZU_STARTER__ = Object.freeze({
  benchmark: "vodavo-dizu-v1",
  implementation_started: false
});
