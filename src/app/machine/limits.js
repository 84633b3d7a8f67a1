// Stored documents the machine views read back from local storage; anything
// larger was not written by this page and is treated as unreadable.
export const MAX_PAGE_TEXT_BYTES = 4 * 1024 * 1024;
