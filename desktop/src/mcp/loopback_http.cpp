/*
 * Decides whether a request may reach the MCP, health or document routes and builds the raw HTTP
 * text of the answer. answer_guarded_request drives it: read_bounded_request turns the listener's
 * request into one with lower-cased header names, the guards test that copy in order, and the
 * first that fails returns its refusal. JSON answers pass through write_json_response into
 * build_raw_response, and parse_raw_response splits such text back into status, headers and body.
 * The only state shared between requests is the pair of atomic session counters.
 */
#include "mcp/loopback_http.hpp"

#include "core/constant_time.hpp"
#include "mcp/jsonrpc_envelope.hpp"
#include "platform/http/http_client.hpp"

#include <limits>

namespace kelvanor {
namespace {

// Independent of the locale, and bytes outside A to Z, negative char values included, pass through
// unchanged.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal digits after at most one "+", value at most `max`; leading zeros
// allowed, so the value is folded with a cap instead of by length.
std::optional<std::uint64_t> read_decimal(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Catches both an empty text and a lone "+".
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after every digit keeps the value from wrapping, provided max is far below the
        // 64-bit limit. With max 65535, "65536" reaches 6553, then 65536, and is refused, while
        // "00080" folds to 80.
        if (value > max)
            return std::nullopt;
    }
    return value;
}

// "127.0.0.1" or "localhost", alone or with ":port".
bool is_loopback_authority(std::string_view text) {
    for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        if (text == host)
            return true;
        // The character after the host must be a colon, so "localhost.example" is no match.
        // "localhost:8080" leaves "8080" for the port; "localhost:" leaves nothing and fails. The
        // comparison is case-sensitive, so a caller that accepts capitals has to lower the text
        // first.
        if (text.size() > host.size() && text.starts_with(host) && text[host.size()] == ':')
            return read_decimal(text.substr(host.size() + 1), 65535).has_value();
    }
    return false;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // Compared by subtraction because a + b could already have wrapped; max - b cannot go below
    // zero.
    return a > max - b ? max : a + b;
}

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

bool is_loopback_peer(const std::optional<std::string>& address) {
    if (!address)
        return false;
    return is_loopback_address(*address);
}

bool is_loopback_host_header(std::string_view host) {
    return is_loopback_authority(ascii_lowered(trimmed(host)));
}

bool is_loopback_origin(std::string_view origin) {
    constexpr std::string_view scheme = "http://";
    return origin.starts_with(scheme) && is_loopback_authority(origin.substr(scheme.size()));
}

bool bearer_token_matches(const LoopbackRequest& request, std::string_view token) {
    auto it = request.headers.find("authorization");
    if (it == request.headers.end())
        return false;
    const std::string& value = it->second;
    constexpr std::string_view scheme = "Bearer ";
    // The scheme must match exactly, with one space, and the rest is compared untrimmed, so a
    // trailing space in the header makes the token differ.
    if (!value.starts_with(scheme))
        return false;
    return constant_time_equal(std::string_view(value).substr(scheme.size()), token);
}

Result<LoopbackRequest> read_bounded_request(const IncomingRequest& incoming, std::size_t limit) {
    std::uint64_t head = saturating_add(incoming.method.size(), incoming.target.size());
    LoopbackRequest request;
    for (const auto& [name, value] : incoming.headers) {
        // Each header adds its name, its value and 4, repeated names included, even though the map
        // keeps one value per name. "POST" to "/mcp" with Host "localhost" gives 8 + 17 = 25, so
        // under a limit of 65536 a declared length of 65511 still fits and 65512 does not.
        head = saturating_add(head, saturating_add(name.size(), saturating_add(value.size(), 4)));
        request.headers[ascii_lowered(name)] = value;
    }
    // Checked before the declared length is used, because a transfer-encoded body is not delimited
    // by Content-Length.
    if (request.headers.contains("transfer-encoding"))
        return fail("transfer_encoding_not_supported");
    if (incoming.declared_length_invalid)
        return fail("invalid_content_length");
    if (saturating_add(head, incoming.declared_length) > limit)
        return fail("request_too_large");
    // Starts as an empty string, so a request without a reader has an empty body; nullopt is left
    // to mean a failed read.
    std::optional<std::string> body = std::string();
    if (incoming.read_body)
        body = incoming.read_body(limit + 1);
    if (!body)
        return fail("request_body_unreadable");
    if (body->size() > limit)
        return fail("request_too_large");
    request.method = incoming.method;
    request.url = incoming.target;
    request.body = std::move(*body);
    return request;
}

std::string build_raw_response(std::uint16_t status, std::string_view reason, std::string_view body,
                               const LoopbackResponseOptions& options) {
    std::string out;
    out.reserve(body.size() + 768);
    const auto line = [&out](std::string_view a, std::string_view b = {}) {
        out += a;
        out += b;
        out += "\r\n";
    };
    out += "HTTP/1.1 " + std::to_string(status) + " ";
    line(reason);
    line("Content-Type: ", options.content_type);
    // Counts bytes, not characters, as HTTP requires.
    line("Content-Length: ", std::to_string(body.size()));
    line("Connection: close");
    line("Cache-Control: no-store, max-age=0");
    line("Pragma: no-cache");
    line("X-Content-Type-Options: nosniff");
    line("Content-Security-Policy: default-src 'none'; frame-ancestors 'none'");
    line("Referrer-Policy: no-referrer");
    line("Access-Control-Allow-Methods: ", options.allow_methods);
    line("Access-Control-Allow-Headers: ", options.allow_headers);
    line("Access-Control-Max-Age: 60");
    // The CORS lines below depend on the request's Origin, so a cache must not reuse an answer
    // across origins.
    line("Vary: Origin");
    // The null origin wins over an echoed one. An origin is tested again here whatever the caller
    // checked, so the echoed line can hold only the scheme, one of two host names and a port, with
    // no line break to start another header. The private network line is written only beside an
    // echoed origin.
    if (options.allow_null_origin) {
        line("Access-Control-Allow-Origin: null");
    } else if (options.origin && is_loopback_origin(*options.origin)) {
        line("Access-Control-Allow-Origin: ", *options.origin);
        if (options.allow_private_network)
            line("Access-Control-Allow-Private-Network: true");
    }
    if (options.protocol_version) {
        line("MCP-Protocol-Version: ", *options.protocol_version);
        line("Access-Control-Expose-Headers: MCP-Protocol-Version");
    }
    if (options.realm)
        line("WWW-Authenticate: Bearer realm=\"" + *options.realm + "\"");
    out += "\r\n";
    out += body;
    return out;
}

std::string write_json_response(std::uint16_t status, std::string_view reason,
                                const nlohmann::json& value,
                                const LoopbackResponseOptions& options) {
    std::string body;
    // A 204 has no body, so the value is ignored and Content-Length is 0.
    if (status != 204) {
        try {
            // Strict handling throws on a string that is not valid UTF-8; the fixed text below
            // then takes the body's place.
            body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            body = R"({"error":"serialization"})";
        }
    }
    return build_raw_response(status, reason, body, options);
}

RawReply parse_raw_response(std::string_view raw) {
    RawReply reply;
    const auto split = raw.find("\r\n\r\n");
    // Without a blank line split is npos, so the whole text is the head and the body stays empty.
    const std::string_view head = raw.substr(0, split);
    if (split != std::string_view::npos)
        reply.body = std::string(raw.substr(split + 4));

    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        auto end = head.find('\n', start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        // Steps past the newline. On the last line end equals head.size(), so start ends up one
        // beyond it and the loop stops; an empty head still gets one pass.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            // The second word of the status line, when it reads.
            std::string_view rest = line;
            // Skips the protocol word: "HTTP/1.1 421 Misdirected Request" leaves "421 Misdirected
            // Request" after trimming, and the cut at the next blank gives 421. If no number
            // reads, the status keeps its default of 500.
            while (!rest.empty() && !is_space(rest.front()))
                rest.remove_prefix(1);
            rest = trimmed(rest);
            const auto word_end = rest.find_first_of(" \t");
            if (auto code = read_decimal(rest.substr(0, word_end), 65535))
                reply.status = static_cast<std::uint16_t>(*code);
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view raw_name = line.substr(0, colon);
        const std::string lowered = ascii_lowered(raw_name);
        // These describe the raw text's own framing, so the reply leaves them out; the body's size
        // is known from the string itself.
        if (lowered == "connection" || lowered == "content-length")
            continue;
        const std::string_view name = trimmed(raw_name);
        const std::string_view value = trimmed(line.substr(colon + 1));
        // Drops just this header and goes on with the next line.
        if (!is_ascii(name) || !is_ascii(value))
            continue;
        reply.headers.emplace_back(name, value);
    }
    return reply;
}

std::optional<std::string> content_type_header(const LoopbackRequest& request) {
    auto it = request.headers.find("content-type");
    if (it == request.headers.end())
        return std::nullopt;
    return it->second;
}

bool is_json_content_type(std::string_view value) {
    // Only the first 16 characters count, so "Application/JSON; charset=utf-8" passes, but a
    // leading space does not.
    return value.size() >= 16 && ascii_lowered(value.substr(0, 16)) == "application/json";
}

LoopbackResponseOptions loopback_response_options(const LoopbackGuardOptions& options,
                                                  const std::optional<std::string>& origin,
                                                  bool challenge) {
    // Works on a copy, so one request's origin or challenge never shows up in another's answer.
    LoopbackResponseOptions out = options.response;
    if (options.echo_origin)
        out.origin = origin;
    if (challenge)
        out.realm = options.realm;
    return out;
}

std::string loopback_json_reply(const LoopbackGuardOptions& options, std::uint16_t status,
                                std::string_view reason, const nlohmann::json& body,
                                const std::optional<std::string>& origin, bool challenge) {
    return write_json_response(status, reason, body,
                               loopback_response_options(options, origin, challenge));
}

// Every step returns as soon as it refuses, so each later one may rely on those before it.
// Refusals sent before the Origin has passed, and the 429, are given no origin to echo.
std::string answer_guarded_request(const LoopbackGuardOptions& options, std::string_view token,
                                   LoopbackSessionCounters& counters, const LoopbackRoutes& routes,
                                   const IncomingRequest& incoming) {
    const auto refusal = [&options](std::uint16_t status, std::string_view reason,
                                    std::string_view code,
                                    const std::optional<std::string>& origin = std::nullopt,
                                    bool challenge = false) {
        return loopback_json_reply(options, status, reason, nlohmann::json{{"error", code}}, origin,
                                   challenge);
    };
    // Counted only once a request has earned its place, so a limit reached
    // answers 429 to the rest of the session.
    const auto over_limit = [&options](std::atomic<std::uint64_t>& counter) {
        // fetch_add returns the count before this request, hence the + 1: with a limit of 3, old
        // counts 0 to 2 pass and 3 is refused. The atomic step gives simultaneous connections
        // different numbers.
        return counter.fetch_add(1) + 1 > options.request_limit;
    };
    const auto too_many = [&refusal] {
        return refusal(429, "Too Many Requests", "session_request_limit");
    };

    // Comes before the read, so no body is taken from a peer elsewhere.
    if (!is_loopback_peer(incoming.peer_address))
        return refusal(403, "Forbidden", "loopback_only");
    auto read = read_bounded_request(incoming, options.body_limit);
    if (!read)
        return refusal(400, "Bad Request", read.error());
    const LoopbackRequest& request = *read;
    // Looks names up as stored, so callers must pass them in lower case.
    const auto find = [&request](const std::string& name) -> std::optional<std::string> {
        auto it = request.headers.find(name);
        if (it == request.headers.end())
            return std::nullopt;
        return it->second;
    };
    const auto host = find("host");
    if (!host || !is_loopback_host_header(*host))
        return refusal(421, "Misdirected Request", "loopback_host_required");
    const auto origin = find("origin");
    // A missing Origin passes, since clients other than browsers usually send none.
    if (origin && !is_loopback_origin(*origin))
        return refusal(403, "Forbidden", "origin_not_allowed");
    // The routes compare the whole url, so this runs first and "/v1/health?x=1" gets 400 rather
    // than 404.
    if (request.url.find('?') != std::string::npos)
        return refusal(400, "Bad Request", "query_parameters_forbidden", origin);
    // Has to precede the token check, because browsers send a preflight without the Authorization
    // header. Where origins are not echoed, OPTIONS falls through to the method rules below.
    if (options.echo_origin && request.method == "OPTIONS")
        return build_raw_response(204, "No Content", "",
                                  loopback_response_options(options, origin, false));
    if (request.url == "/mcp") {
        if (request.method != "POST")
            return refusal(405, "Method Not Allowed", "streamable_http_post_required", origin);
        if (!bearer_token_matches(request, token))
            return refusal(401, "Unauthorized", "bearer_token_required", origin, true);
        // Counted after the token but before the content type and revision checks, so a request
        // refused by those still uses up one of the session's requests.
        if (over_limit(counters.authenticated))
            return too_many();
        const auto type = content_type_header(request);
        if (!type || !is_json_content_type(*type))
            return refusal(415, "Unsupported Media Type", "application_json_required", origin);
        // A client without the header speaks the oldest revision, which both
        // servers still answer; one naming a revision they do not speak would
        // misread every answer.
        const auto version = find("mcp-protocol-version");
        if (version && !is_known_mcp_protocol_version(trimmed(*version)))
            return refusal(400, "Bad Request", "unsupported_protocol_version", origin);
        return routes.mcp(request, origin);
    }
    // The block above returns on every path, so "/mcp" never gets here and its POST is unaffected.
    if (options.read_only && request.method != "GET")
        return refusal(405, "Method Not Allowed", "read_only_get_required", origin);
    if (request.method == "GET" && request.url == "/v1/health") {
        if (over_limit(counters.health))
            return too_many();
        return loopback_json_reply(options, 200, "OK", routes.health(), origin, false);
    }
    if (request.method == "GET" && routes.document) {
        // The token is tested before the path is looked up, so without it a known and an unknown
        // path both answer 401.
        if (!bearer_token_matches(request, token))
            return refusal(401, "Unauthorized", "bearer_token_required", origin, true);
        if (over_limit(counters.authenticated))
            return too_many();
        if (auto document = routes.document(request.url, origin))
            return std::move(*document);
    }
    return refusal(404, "Not Found", "endpoint_not_found", origin);
}

} // namespace kelvanor
