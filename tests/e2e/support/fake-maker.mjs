// A small stand-in for the maker's web service on 127.0.0.1 (port 0): each
// "METHOD path" answers what the test scripted (a reply, or a list of replies
// taken in turn, the last one kept), and every request is recorded. A reply
// holds `body` (sent as JSON) or `raw` (sent as given), or `drop` to close
// the connection unanswered, as a service that went away would.
import { startLoopbackHttp } from "./loopback-http.mjs";

export async function startFakeMaker(routes) {
  const requests = [];
  const { server, port } = await startLoopbackHttp((request, body, response) => {
    const key = `${request.method} ${request.url}`;
    requests.push({ key, headers: request.headers, body });
    const route = routes[key];
    const reply = Array.isArray(route) ? (route.length > 1 ? route.shift() : route[0]) : route;
    if (reply?.drop) {
      request.socket.destroy();
      return;
    }
    response.setHeader("Content-Type", "application/json");
    if (!reply) {
      response.statusCode = 404;
      response.end(JSON.stringify({ error: "not scripted", key }));
      return;
    }
    response.statusCode = reply.status ?? 200;
    // A reply scripted as `raw` goes out byte for byte (a signed document
    // must reach the client exactly as it was signed).
    if (reply.raw !== undefined) {
      response.end(reply.raw);
      return;
    }
    response.end(JSON.stringify(reply.body ?? {}));
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    stop: () =>
      new Promise((resolve) => {
        server.close(resolve);
      }),
  };
}
