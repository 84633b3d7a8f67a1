// A small stand-in for a Planka server on 127.0.0.1 (port 0): it answers
// GET /api/boards/<id> with the scripted board (the REST shape: `item` and
// its `included` collections) when the X-Api-Key header is the expected key,
// 401 otherwise, and records every request's method, path and headers.
import { startLoopbackHttp } from "./loopback-http.mjs";

export async function startFakePlanka({ boardId, apiKey, board }) {
  const requests = [];
  const { server, port } = await startLoopbackHttp((request, body, response) => {
    requests.push({ method: request.method, path: request.url, headers: request.headers });
    response.setHeader("Content-Type", "application/json");
    if (request.headers["x-api-key"] !== apiKey) {
      response.statusCode = 401;
      response.end(JSON.stringify({ code: "E_UNAUTHORIZED", message: "Access token is missing" }));
      return;
    }
    if (request.method !== "GET" || request.url !== `/api/boards/${boardId}`) {
      response.statusCode = 404;
      response.end(JSON.stringify({ code: "E_NOT_FOUND" }));
      return;
    }
    response.end(JSON.stringify(board));
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
