// @ts-check
// Hands a text to the browser as a file download. Inside the window the
// shell catches the download, writes the file to the download folder and
// reports where it went with a page event, said on the status line.
import { listen } from "../bootstrap.js";
import { h } from "./dom.js";
import { setStatus } from "./status.js";
import { pageDownloadStatus } from "./status-core.js";

export const PAGE_DOWNLOAD_EVENT = "page-download";

export function downloadTextFile(name, content, type = "text/plain;charset=utf-8") {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = h("a", { href: url, download: name });
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// Only the window has the event; a refused subscription leaves downloads
// working, with only the view's own status text.
export async function listenForPageDownloads() {
  if (!listen) return false;
  try {
    await listen(PAGE_DOWNLOAD_EVENT, (event) => {
      const status = pageDownloadStatus(event?.payload);
      if (status) setStatus(status.text, status.kind);
    });
    return true;
  } catch {
    return false;
  }
}
