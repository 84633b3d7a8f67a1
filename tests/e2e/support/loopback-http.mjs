// What the loopback HTTP stand-ins share: a server on 127.0.0.1 (port 0) that
// reads each request's body, cut off past 1 MiB, before handing it to the
// stand-in's own answer.
import { createServer } from "node:http";

const MAX_BODY_BYTES = 1024 * 1024;

export async function startLoopbackHttp(answer) {
  const server = createServer((request, response) => {
    let body = "";
    let size = 0;
    request.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) request.destroy();
      else body += chunk;
    });
    request.on("end", () => answer(request, body, response));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, port: server.address().port };
}
