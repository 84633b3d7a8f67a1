/*
 * Turns a request for one Planka board into a JSON result document around its snapshot.
 * observe_planka_board checks the contract, key, board id and address in that order, and only then
 * lets fetch_board send the GET. The body is then digested, parsed strictly and mapped, and the
 * first step that fails ends the run with its French message. The calls share no state; the key
 * and board id travel as views into the caller's request, which must outlive the call.
 */
#include "workstack/board_observer.hpp"

#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/web_url.hpp"
#include "workstack/board_snapshot.hpp"

#include <algorithm>
#include <charconv>

namespace kelvanor {
namespace {

constexpr std::string_view kTooLarge = "Board Planka trop volumineux pour l'observation locale.";

// The id goes unescaped into the URL path, so '/', '.', '%' and spaces must stay out: "42/../1"
// fails at its first slash. The limit counts bytes, and "tâche" fails because the bytes of "â"
// fall in none of the ranges.
bool valid_board_id(std::string_view id) {
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '_' || c == '-';
    });
}

bool local_plain_http_host(const WebUrl& url) {
    switch (url.host_kind) {
    case WebHostKind::domain:
        return url.host == "localhost"; // already lower-cased by the parse
    case WebHostKind::ipv4:
        // The prefix test holds only because the parse has already classed the host as IPv4;
        // "127.0.0.1.example" is a domain and is judged by the case above.
        return url.host.starts_with("127.");
    case WebHostKind::ipv6:
        return url.host == "[::1]";
    default:
        return false;
    }
}

// The refusal a final status gives, or none for 2xx.
std::optional<std::string> status_refusal(long status) {
    if (status >= 200 && status <= 299)
        return std::nullopt;
    if (status >= 300 && status <= 399)
        return "Redirection Planka refusee pour proteger la cle API.";
    if (status == 401 || status == 403)
        return "Acces Planka refuse: verifier la cle API et les droits du board.";
    if (status == 404)
        return "Board Planka introuvable.";
    return "Planka a refuse la lecture du board (" + http_status_text(status) + ").";
}

std::optional<std::size_t> announced_length(const HttpResponse& head) {
    const auto value = head.header("content-length");
    std::size_t length = 0;
    if (!value ||
        std::from_chars(value->data(), value->data() + value->size(), length).ec != std::errc())
        return std::nullopt;
    return length;
}

// The body, or the first failing step's text: the status decides before the
// length, so a refusal whose announced body is too large keeps its message.
Result<std::string> fetch_board(const std::string& board_url, std::string_view key,
                                std::chrono::seconds limit) {
    HttpRequest request;
    request.url = board_url;
    request.headers = {{"User-Agent", std::string(kBoardObserverUserAgent)},
                       {"X-Api-Key", std::string(key)}};
    request.connect_timeout = limit;
    request.total_timeout = limit;
    request.max_reply_bytes = kPlankaReplyBytes;
    // A 3xx thus comes back as the final status and is refused, and the key header is not sent on
    // to the address in Location.
    request.follow_redirects = false;
    std::string body;
    // The buffer is sized once from the announced length, which the client
    // has already held under the cap; a refused status stops before its body.
    request.on_head = [&body](const HttpResponse& head) {
        // The message is not chosen here: the status is judged again after http_send, on its error
        // and on its reply alike.
        if (status_refusal(head.status))
            return false;
        // Without a usable length this reserves nothing and the string grows as chunks arrive.
        body.reserve(std::min(announced_length(head).value_or(0), kPlankaReplyBytes));
        return true;
    };
    request.on_body = [&body](std::string_view chunk) {
        body.append(chunk);
        return true;
    };
    auto reply = http_send(request);
    if (!reply) {
        const HttpError& failed = reply.error();
        // A status that arrived wins over the way the transfer failed: a 401 announcing 9 MB gives
        // the access message, not the size one. Values under 200 are left out because
        // status_refusal would turn them into a refusal too.
        const auto refusal = failed.status >= 200 ? status_refusal(failed.status) : std::nullopt;
        if (refusal)
            return fail(*refusal);
        if (failed.kind == HttpErrorKind::too_large)
            return fail(std::string(kTooLarge));
        // Tells a reply cut or stalled after it began from a server that never answered.
        if (failed.response_started)
            return fail("Reponse Planka illisible.");
        return fail("Connexion au board Planka impossible.");
    }
    if (auto refusal = status_refusal(reply->status))
        return fail(std::move(*refusal));
    return body;
}

} // namespace

Result<ObservePlankaBoardRequest> ObservePlankaBoardRequest::from_value(const json& value) {
    auto fields = TRY(RecordReader::open(value, "ObservePlankaBoardRequest", 6));
    ObservePlankaBoardRequest request;
    // The number is the value's place in the array form and the name its key in the object form,
    // so both belong to the input format.
    request.schema = TRY(fields.required<std::string>(0, "schema"));
    request.adapter = TRY(fields.required<std::string>(1, "adapter"));
    request.instance_url = TRY(fields.required<std::string>(2, "instance_url"));
    request.board_id = TRY(fields.required<std::string>(3, "board_id"));
    request.api_key = TRY(fields.required<std::string>(4, "api_key"));
    request.timeout_seconds = TRY(fields.optional<std::uint64_t>(5, "timeout_seconds"));
    return request;
}

Result<std::string_view> validate_planka_api_key(std::string_view api_key) {
    const std::string_view key = trim_white_space(api_key);
    // Trimming comes first, so a key pasted with a final newline passes while "ab\ncd" fails; a
    // line break inside would end the header line early.
    if (key.empty() || key.size() > 1024 || key.find_first_of("\r\n") != key.npos)
        return fail("Cle API Planka invalide.");
    return key;
}

Result<PlankaBoardAddress> normalize_planka_api_base(std::string_view instance_url,
                                                     std::string_view board_id) {
    // The id is not trimmed here; the caller passes it already trimmed.
    if (!valid_board_id(board_id))
        return fail("Identifiant de board Planka invalide.");
    auto url = parse_web_url(trim_white_space(instance_url));
    if (!url)
        return fail("Adresse de l'instance Planka invalide.");
    if (url->host_kind == WebHostKind::none || url->host.empty())
        return fail("Hote Planka manquant.");
    if (url->scheme != "https" && !(url->scheme == "http" && local_plain_http_host(*url)))
        return fail("Planka exige HTTPS; HTTP est accepte uniquement sur la machine locale.");
    if (!url->username.empty() || !url->password.empty())
        return fail("Les credentials sont interdits dans l'URL Planka.");
    // Presence counts, not content: a bare "?" or "#" is refused too.
    if (url->query || url->fragment)
        return fail("Query et fragment sont interdits dans l'URL Planka.");

    std::string_view path = url->path;
    while (path.ends_with('/'))
        path.remove_suffix(1);
    const std::string base = path.empty()             ? std::string("/api")
                             : path.ends_with("/api") ? std::string(path)
                                                      : std::string(path) + "/api";
    std::string_view instance_path = path;
    // With path "/planka/api" the base stays "/planka/api" and the instance path becomes
    // "/planka"; with "/planka" the base gains "/api" and the instance path stays.
    if (instance_path.ends_with("/api"))
        instance_path.remove_suffix(4);
    std::string instance = url->origin() + std::string(instance_path);
    // Dropping "/api" can uncover another slash, as in "/planka//api".
    while (instance.ends_with('/'))
        instance.pop_back();
    return PlankaBoardAddress{url->origin() + base + "/boards/" + std::string(board_id),
                              std::move(instance)};
}

std::chrono::seconds board_observer_timeout(std::optional<std::uint64_t> timeout_seconds) {
    // Clamping happens before the conversion to the signed seconds count, so UINT64_MAX gives 30 s
    // and not a negative time.
    return std::chrono::seconds(std::clamp<std::uint64_t>(timeout_seconds.value_or(12), 3, 30));
}

std::string board_response_sha256(std::string_view body) {
    return sha256_hex(body);
}

std::string board_observer_client_error() {
    return "Initialisation du Board Observer impossible.";
}

std::string serialize_board_observer_result(const json& snapshot) {
    // ordered_json keeps insertion order where json sorts its keys, so the order of these
    // assignments is the order of the members.
    ordered_json result;
    result["schema"] = "kelvanor.board_observer_result.v1";
    result["contract_version"] = "2026-07-12";
    result["adapter"] = "planka";
    result["adapter_profile"] = "planka-openapi-2.0.1";
    // These three flags are constants describing how the observer behaves; a change that stored
    // the key or returned the body would have to change them as well.
    result["read_only"] = true;
    result["credential_persisted"] = false;
    result["raw_payload_returned"] = false;
    result["snapshot"] = ordered_json(snapshot);
    return declared_json_text(result);
}

Result<std::string> observe_planka_board(const ObservePlankaBoardRequest& request) {
    if (request.schema != "kelvanor.board_observer_request.v1" || request.adapter != "planka")
        return fail("Contrat Board Observer invalide.");
    const std::string_view key = TRY(validate_planka_api_key(request.api_key));
    const std::string_view board_id = trim_white_space(request.board_id);
    if (!valid_board_id(board_id))
        return fail("Identifiant de board Planka invalide.");
    const auto address = TRY(normalize_planka_api_base(request.instance_url, board_id));
    // Asked after the input checks, so a bad request gets its own message even when the client is
    // unavailable.
    if (!http_client_available())
        return fail(board_observer_client_error());

    std::string body =
        TRY(fetch_board(address.board_url, key, board_observer_timeout(request.timeout_seconds)));
    // Must run before the body is released below.
    const std::string digest = board_response_sha256(body);
    auto parsed = parse_json_strict(body);
    if (!parsed)
        return fail("Reponse Planka invalide: JSON attendu.");
    // Frees up to 8 MiB before the mapping, which clear() need not do; the parsed value owns its
    // own strings.
    std::string{}.swap(body);
    const json snapshot =
        TRY(map_planka_board_snapshot(*parsed, board_id, address.instance_url, digest));
    return serialize_board_observer_result(snapshot);
}

} // namespace kelvanor
