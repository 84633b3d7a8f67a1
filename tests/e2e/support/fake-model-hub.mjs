// A stand-in for the model hub over HTTPS on 127.0.0.1, for window tests of
// the model download. Its CA and server certificate are made by the real
// `openssl` command at start; the window trusts the CA through SSL_CERT_FILE
// and reaches the hub through KELVANOR_MODEL_HUB_URL. One file of `size`
// bytes is served at every path, from byte 0 or from a `Range: bytes=N-`
// offset (206 with its Content-Range), in blocks sent every `paceMs`. With
// `stallAfterBytes`, each response stops sending after that many bytes and
// keeps its connection open, as a hub that stalls does.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";

const BLOCK = 256 * 1024;

function makeCertificates(dir) {
  const openssl = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl("req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj", "/CN=Kelvanor test hub CA",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  openssl("req", ...ec, "-keyout", "hub.key", "-out", "hub.csr", "-subj", "/CN=127.0.0.1");
  writeFileSync(join(dir, "hub.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  openssl("x509", "-req", "-in", "hub.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "hub.pem", "-days", "1", "-extfile", "hub.ext");
  return { caFile: join(dir, "ca.pem"), key: readFileSync(join(dir, "hub.key")), cert: readFileSync(join(dir, "hub.pem")) };
}

export async function startFakeModelHub({ size, paceMs = 0, stallAfterBytes = Infinity }) {
  const dir = mkdtempSync(join(tmpdir(), "kelvanor-hub-"));
  const { caFile, key, cert } = makeCertificates(dir);
  const requests = [];
  const hub = { requests, paceMs, stallAfterBytes, caFile };
  const block = Buffer.alloc(BLOCK, 0x5a);
  const server = createServer({ key, cert }, (request, response) => {
    const range = /^bytes=(\d+)-$/.exec(request.headers.range ?? "");
    const start = range ? Number(range[1]) : 0;
    requests.push({ path: request.url, range: request.headers.range ?? null, userAgent: request.headers["user-agent"] ?? "" });
    if (start >= size) {
      response.writeHead(416, { "Content-Range": `bytes */${size}` });
      response.end();
      return;
    }
    const headers = { "Content-Type": "application/octet-stream", "Content-Length": String(size - start) };
    if (range) headers["Content-Range"] = `bytes ${start}-${size - 1}/${size}`;
    response.writeHead(range ? 206 : 200, headers);
    let sent = start;
    const next = () => {
      if (response.destroyed || sent - start >= hub.stallAfterBytes) return;
      if (sent >= size) {
        response.end();
        return;
      }
      const length = Math.min(BLOCK, size - sent);
      sent += length;
      const more = response.write(length === BLOCK ? block : block.subarray(0, length));
      const go = () => (hub.paceMs ? setTimeout(next, hub.paceMs) : setImmediate(next));
      if (more) go();
      else response.once("drain", go);
    };
    next();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  hub.url = `https://127.0.0.1:${server.address().port}`;
  hub.close = async () => {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, { recursive: true, force: true });
  };
  return hub;
}
