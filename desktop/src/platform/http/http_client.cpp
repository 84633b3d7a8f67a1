/*
 * Sends one HTTP exchange through libcurl and hands back either a response or a typed error with a
 * French message. HttpSession::send checks the headers and the URL, then loops once per hop,
 * because redirects are followed here and not by libcurl. Each hop sets up a fresh Sink, which the
 * libcurl callbacks fill and use to stop the transfer; transfer_error later turns its flags into
 * the reason of a failure. Headers with secrets may travel on plain http to this machine only,
 * which is checked by host name before connecting and by address once connected. The URL and
 * loopback helpers serve these checks, and the status phrases at the end stand apart from the
 * exchange.
 */
#include "platform/http/http_client.hpp"

#include "core/quoted_text.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstdlib>
#include <curl/curl.h>
#include <limits>
#include <memory>
#include <mutex>

namespace kelvanor {
namespace {

// Folds A to Z only, so the result does not depend on the locale; bytes outside ASCII must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The characters HTTP allows in a header name: letters, digits and the fifteen marks below. A
// space or a colon is refused, since either would change where the name ends.
bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty value passes, an empty name does not. Control characters are refused in values because
// a line break there would end this header and start another one; the tab is the one exception.
bool valid_header(const std::pair<std::string, std::string>& header) {
    const auto& [name, value] = header;
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char))
        return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 reads as -61 and would count as below 0x20;
        // the cast lets bytes above 0x7F through.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

// What two URLs must share for secrets to follow a redirect. The comparison is plain text, so
// origin_of brings host and port to one form first.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Copies one part out of the handle and frees libcurl's own string. A part the URL does not have
// comes back as nullopt, just like a failure.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

// The port is the scheme's default when the URL names none, so an https URL with no port and the
// same one with :443 give equal origins. A URL without a host or a port has no origin.
std::optional<Origin> origin_of(const std::string& url) {
    auto parts = parse_url(url);
    if (!parts || parts->host.empty() || parts->port.empty())
        return std::nullopt;
    // Host names ignore case, so Example and example must compare equal.
    std::string lowered = parts->host;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return Origin{parts->scheme, lowered, parts->port};
}

// The absolute form of a Location value, read against the URL it answered.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    // Setting a second URL on a handle that already holds one resolves it against the first: a
    // base path of /a/b with a Location of c gives /a/c. The order of the two calls matters.
    UrlHandle handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return url_part(handle.get(), CURLUPART_URL);
}

// The state of one hop, shared by the libcurl callbacks and read by send once the transfer ends.
// Its pointers own nothing: they point into the request and into locals of send, which outlive the
// transfer.
struct Sink {
    const HttpRequest* request = nullptr;
    const std::string* url = nullptr;                    // the URL of this hop
    const std::vector<std::string>* requested = nullptr; // every URL of the exchange so far
    // Read from the status line by on_header, so it is known while the transfer is still running;
    // 0 when no number could be read.
    long head_status = 0;
    bool head_ended = false; // the blank line of this head was seen (trailers may follow)
    // The head of a redirect that is followed: its body is not the answer's.
    bool discard_body = false;
    std::optional<std::string> next_url; // decided by the redirect policy
    std::size_t cap = 0;
    // Body bytes accepted so far, streamed or stored. It stays at or below cap, which on_write
    // relies on for its subtraction.
    std::size_t received = 0;
    bool too_large = false;
    // Tells a refusal on the announced length from one reached while counting the body; both set
    // too_large.
    bool declared_too_large = false;
    bool aborted = false;
    bool head_only = false;
    bool response_started = false;
    // A secret header rides on plain http: the connected address must be
    // loopback, whatever name led to it.
    bool loopback_only = false;
    bool off_loopback = false;
    std::string body;
    const std::function<bool(std::string_view)>* on_body = nullptr;
    const std::function<bool()>* keep_going = nullptr;
    long status = 0;
    std::string reason;
    HttpHeaders headers;
};

// libcurl takes a return value other than the number of bytes offered as an order to stop. The
// flag set before returning 0 is what lets transfer_error give the real cause.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->discard_body)
        return n;
    // Compares with the room left, not with a sum that could overflow. With a cap of 100 and 90
    // received, a block of 20 is refused whole because 20 > 10.
    if (n > sink->cap - sink->received) {
        sink->too_large = true;
        return 0; // stops the transfer: the cap holds while the body arrives
    }
    sink->received += n;
    // A streaming caller gets each block as it arrives and body stays empty; the bytes count
    // towards the cap either way.
    if (sink->on_body && *sink->on_body) {
        if (!(*sink->on_body)(std::string_view(data, n))) {
            sink->aborted = true;
            return 0;
        }
    } else {
        sink->body.append(data, n);
    }
    return n;
}

// libcurl also calls this while no data moves, so a caller can cancel a silent connection. It is
// installed only when keep_going is set, hence the dereference without a test.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if ((*sink->keep_going)())
        return 0;
    sink->aborted = true;
    return 1;
}

// Adding 32 takes an ASCII capital to its small letter: K is 75 and k is 107.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// A declared length of digits above `cap` (longer than any size_t included).
bool declared_over(std::string_view value, std::size_t cap) {
    // An empty value or one with a sign, a space or a comma is not judged here; on_write still
    // counts the bytes that really arrive.
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::size_t declared = 0;
    for (const char c : value) {
        // Tested before each multiplication: past this bound, ten times the value plus a digit
        // might no longer fit in size_t. Such a length is reported as over whatever the cap is.
        if (declared > (std::numeric_limits<std::size_t>::max() - 9) / 10)
            return true;
        // Builds the number digit by digit: 120 goes through 1, 12 and 120.
        declared = declared * 10 + static_cast<std::size_t>(c - '0');
    }
    return declared > cap;
}

// The first match wins when a header is repeated.
std::optional<std::string> header_of(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (ascii_iequal(key, name))
            return value;
    }
    return std::nullopt;
}

// The blank line after a head. An interim head (1xx) is only a step; a
// redirect that will be followed keeps its body away from the caller; any
// other head is the answer's, shown to `on_head` before its body. False stops
// the transfer.
bool end_of_head(Sink& sink) {
    // The final head is still to come; its status line makes on_header clear what the interim one
    // left.
    if (sink.head_status >= 100 && sink.head_status < 200)
        return true;
    const HttpRequest& request = *sink.request;
    const bool redirect = sink.head_status >= 300 && sink.head_status < 400;
    // A 3xx without a Location, such as a 304, is an ordinary answer.
    const auto location = redirect ? header_of(sink.headers, "location") : std::nullopt;
    if (location && request.redirect_policy) {
        auto target = resolve_location(*sink.url, *location);
        // The policy sees the absolute target and every URL requested so far, so it can spot a
        // loop. If it declines, or the target cannot be resolved, the redirect itself becomes the
        // answer and goes on to on_head.
        if (target && request.redirect_policy(*target, *sink.requested)) {
            sink.next_url = std::move(target);
            sink.discard_body = true;
            return true;
        }
    } else if (location && request.follow_redirects) {
        // Here only the body is set aside; send asks libcurl for the target after the transfer.
        sink.discard_body = true;
        return true;
    }
    if (request.on_head) {
        // A copy without a body, as none has been read yet; the sink keeps its own headers for the
        // final response.
        HttpResponse head;
        head.status = sink.head_status;
        head.reason = sink.reason;
        head.headers = sink.headers;
        head.url = *sink.url;
        if (!request.on_head(head)) {
            sink.aborted = true;
            return false;
        }
    }
    return true;
}

// Gets one header line per call, its line ending included. Returning n goes on, returning 0 stops
// the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response starts (an interim 100, or the next hop): forget the
        // headers of the previous one.
        sink->headers.clear();
        sink->reason.clear();
        sink->response_started = true;
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the code is 404 and the
        // reason "Not Found". Without a second space the reason stays empty.
        auto first = line.find(' ');
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos)
            sink->reason = std::string(line.substr(second + 1));
        // from_chars leaves its target alone when it finds no digits, so the zero must be set
        // first or the previous status would remain.
        sink->head_status = 0;
        sink->head_ended = false;
        if (first != std::string_view::npos) {
            const auto code = line.substr(first + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), sink->head_status);
        }
        return n;
    }
    if (line.empty()) {
        // Skips a blank line that comes before any status line, and a second one after trailers,
        // so that end_of_head runs once per head.
        if (!sink->response_started || sink->head_ended)
            return n;
        sink->head_ended = true;
        return end_of_head(*sink) ? n : 0;
    }
    auto colon = line.find(':');
    // A line without a colon, or with no name before it, is dropped and the transfer goes on.
    if (colon == std::string_view::npos || colon == 0)
        return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    const std::string_view name = line.substr(0, colon);
    // The answer to a HEAD may declare the length of a body it does not send, so the cap does not
    // apply to it.
    if (!sink->head_only && ascii_iequal(name, "content-length") &&
        declared_over(value, sink->cap)) {
        sink->too_large = true;
        sink->declared_too_large = true;
        return 0; // refused before a byte of the body is read
    }
    // Repeated headers each keep their own entry, in order of arrival. Trailers land here too,
    // after on_head has been shown its copy.
    sink->headers.emplace_back(std::string(name), std::string(value));
    return n;
}

HttpError error(HttpErrorKind kind, std::string message) {
    return {kind, std::move(message)};
}

// The French sentence says what failed and what to do; libcurl's own words
// may follow, shortened, for whoever reports the problem.
HttpError transfer_error(CURLcode code, const Sink& sink, const char* detail,
                         std::chrono::milliseconds total, std::size_t cap) {
    // The error buffer may be absent or empty; libcurl's general text for the code then takes its
    // place.
    const std::string said = outside_detail(detail && *detail ? detail : curl_easy_strerror(code));
    // The flags come before the code: when a callback stops the transfer, libcurl reports only a
    // general failure, and the flag holds the actual cause.
    if (sink.off_loopback)
        return error(HttpErrorKind::invalid_request,
                     "jeton refusé sur une connexion HTTP non chiffrée");
    if (sink.too_large)
        return error(HttpErrorKind::too_large,
                     "réponse trop volumineuse (plus de " + std::to_string(cap) + " octets)");
    if (sink.aborted)
        return error(HttpErrorKind::aborted, "transfert interrompu");
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // Rounds up to whole seconds: 1500 ms gives 2, and 1000 ms gives 1.
        return error(HttpErrorKind::timeout,
                     "délai de " + std::to_string((total.count() + 999) / 1000) + " s dépassé");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return error(HttpErrorKind::connect,
                     "connexion au serveur impossible : vérifiez qu'il est démarré et que le "
                     "réseau est disponible, puis réessayez." +
                         said);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return error(HttpErrorKind::tls,
                     "connexion sécurisée refusée : vérifiez l'heure de ce PC et l'adresse du "
                     "serveur, puis réessayez." +
                         said);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return error(HttpErrorKind::invalid_request,
                     "adresse refusée : vérifiez l'adresse configurée." + said);
    default:
        return error(HttpErrorKind::transport,
                     "échange HTTP interrompu : réessayez, et vérifiez le réseau si cela se "
                     "répète." +
                         said);
    }
}

// Runs the global set-up once per process, even when several threads ask together. It has to come
// before the first easy handle, so both places that create one call it first.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs once the connection is up, before the request is written: a secret
// meant for this machine never leaves on a connection to another one.
int check_connected_address(void* user, char* primary_ip, char*, int, int) {
    auto* sink = static_cast<Sink*>(user);
    // A missing address is taken as an empty string, which is not a loopback address, so the
    // connection is refused.
    if (sink->loopback_only && !is_loopback_address(primary_ip ? primary_ip : "")) {
        sink->off_loopback = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

} // namespace

// Gives the first value when the header is repeated, and ignores the case of the name.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name))
            return value;
    }
    return std::nullopt;
}

// Makes a handle and drops it at once; nothing is sent.
bool http_client_available() {
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    return curl != nullptr;
}

// Asks whether the libcurl in use has TLS support built in; it says nothing of the certificates.
bool https_available() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL) != 0;
}

// User and password stay nullopt when the URL has none, while a missing scheme, host or port
// becomes an empty string. Nullopt for the whole means that libcurl could not parse the URL.
std::optional<UrlParts> parse_url(std::string_view url) {
    UrlHandle handle(curl_url(), curl_url_cleanup);
    const std::string text(url);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = url_part(handle.get(), CURLUPART_SCHEME).value_or("");
    parts.user = url_part(handle.get(), CURLUPART_USER);
    parts.password = url_part(handle.get(), CURLUPART_PASSWORD);
    parts.host = url_part(handle.get(), CURLUPART_HOST).value_or("");
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL leaves it out, such as 443 for
    // https.
    parts.port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    return parts;
}

// Takes numeric addresses only: a name such as localhost gives false here and is handled by
// is_local_machine_host.
bool is_loopback_address(std::string_view address) {
    // A URL writes an IPv6 host in brackets, which inet_pton does not accept: [::1] becomes ::1.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    const std::string text(address);
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return bytes[0] == 127;
    static constexpr unsigned char kIpv6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 1};
    return inet_pton(AF_INET6, text.c_str(), bytes) == 1 &&
           std::equal(bytes, bytes + 16, kIpv6Loopback);
}

// Judges the text of the host without resolving it. Where localhost really leads is checked on the
// connection, by check_connected_address.
bool is_local_machine_host(std::string_view host) {
    return iequals(host, "localhost") || is_loopback_address(host);
}

// These headers are barred from plain http to another machine and dropped when a redirect leaves
// the first origin. A new header that carries a credential must be added here to get both.
bool is_secret_header(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kSecret{"authorization", "proxy-authorization",
                                                             "cookie", "x-api-key", "api-key"};
    return std::any_of(kSecret.begin(), kSecret.end(),
                       [&](std::string_view s) { return iequals(s, name); });
}

// curl is null when libcurl could not make a handle; send reports that as an unavailable client.
struct HttpSession::Handle {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{curl_easy_init(), curl_easy_cleanup};
};

HttpSession::HttpSession() {
    // Must come before the Handle is built, as its member initialiser calls curl_easy_init.
    global_init();
    handle_ = std::make_unique<Handle>();
}
// Defined here and not where the class is declared, since destroying or moving the handle needs
// the complete Handle type.
HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

// The session lasts for this one call, so its connection is not there for a later request to
// reuse.
HttpResult http_send(const HttpRequest& request) {
    return HttpSession().send(request);
}

// All failures come back as an HttpError in the result. A status such as 404 or 500 is not a
// failure: it returns as a normal response.
HttpResult HttpSession::send(const HttpRequest& request) {
    // Checked before anything is sent, so one bad header refuses the whole request.
    for (const auto& header : request.headers) {
        if (!valid_header(header))
            return std::unexpected(
                error(HttpErrorKind::invalid_request, "en-tête HTTP refusé (caractère interdit)"));
    }
    auto origin = origin_of(request.url);
    if (!origin)
        return std::unexpected(error(HttpErrorKind::invalid_request, "adresse HTTP invalide"));
    if (origin->scheme != "http" && origin->scheme != "https")
        return std::unexpected(error(HttpErrorKind::invalid_request,
                                     "schéma non pris en charge: " + quoted_input(origin->scheme)));

    // handle_ is null in a session that has been moved from.
    if (!handle_ || !handle_->curl)
        return std::unexpected(error(HttpErrorKind::transport, "client HTTP indisponible"));

    const auto started = std::chrono::steady_clock::now();
    // From here to headers are working copies, since a redirect may change the URL, the method,
    // the body and the headers while the request stays as given.
    std::string url = request.url;
    std::string method = request.method;
    bool send_body = request.body.has_value();
    HttpHeaders headers = request.headers;
    // Kept for the whole exchange: each later hop is compared with it, not with the hop before.
    const Origin first_origin = *origin;
    std::vector<std::string> requested{url};

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr,
                                                                        curl_slist_free_all);
    // curl_slist_append returns the head of the list, normally the same pointer once the list has
    // begun. The release keeps reset from freeing the list it is being given back.
    for (const auto& entry : request.resolve)
        resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));

    for (int hop = 0;; ++hop) {
        // Worked out again on each hop, as both the origin and the headers may have changed.
        const bool secret_in_clear = origin->scheme == "http" &&
                                     std::any_of(headers.begin(), headers.end(), [](const auto& h) {
                                         return is_secret_header(h.first);
                                     });
        if (secret_in_clear && !is_local_machine_host(origin->host))
            return std::unexpected(error(HttpErrorKind::invalid_request,
                                         "jeton refusé sur une connexion HTTP non chiffrée"));

        // One time budget covers all hops: with 10 s in total and 4 s spent, the next hop gets 6
        // s.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        const auto remaining = request.total_timeout - elapsed;
        // Must stop here at zero, because libcurl reads a timeout of 0 as no limit.
        if (remaining.count() <= 0)
            return std::unexpected(transfer_error(CURLE_OPERATION_TIMEDOUT, Sink{}, nullptr,
                                                  request.total_timeout, request.max_reply_bytes));

        // The reset clears every option of the previous transfer but keeps
        // the handle's open connections, which the next request may reuse.
        CURL* h = handle_->curl.get();
        curl_easy_reset(h);
        Sink sink;
        sink.request = &request;
        sink.url = &url;
        sink.requested = &requested;
        sink.cap = request.max_reply_bytes;
        sink.on_body = &request.on_body;
        sink.loopback_only = secret_in_clear;
        // Starts empty so that transfer_error can tell when libcurl wrote nothing in it.
        char detail[CURL_ERROR_SIZE] = {0};

        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr,
                                                                         curl_slist_free_all);
        auto add_header = [&](const std::string& line) {
            list.reset(curl_slist_append(list.release(), line.c_str()));
        };
        // libcurl takes "Name;" as a header with an empty value, while "Name:" would remove the
        // header.
        for (const auto& [name, value] : headers)
            add_header(value.empty() ? name + ";" : name + ": " + value);
        // Removes the Expect: 100-continue that libcurl may add to a larger body, and the wait
        // that goes with it.
        add_header("Expect:");
        // A POST without a body still declares its empty length (servers
        // otherwise wait for a body or refuse with 411), and carries no
        // form content type of libcurl's choosing.
        const bool bodyless_post = method == "POST" && !send_body;
        if (bodyless_post && std::none_of(headers.begin(), headers.end(), [](const auto& hd) {
                return iequals(hd.first, "Content-Type");
            }))
            add_header("Content-Type:");

        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl must stop at each redirect, so that the origin, the secrets and the time left
        // are checked again before the next request.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its timeouts, which do not suit a program with
        // several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy overrides the environment's. This machine is never
        // reached through a proxy: the proxy would see the request, secrets
        // included, and "localhost" would name the proxy's own machine.
        if (!request.allow_proxy || is_local_machine_host(origin->host))
            curl_easy_setopt(h, CURLOPT_PROXY, "");
        if (secret_in_clear) {
            curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, check_connected_address);
            curl_easy_setopt(h, CURLOPT_PREREQDATA, &sink);
        }
        // Connecting may not take longer than what is left of the whole budget.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(request.connect_timeout, remaining).count()));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
        // Gives up when less than one byte per second arrives for this long; the option counts in
        // seconds. Zero sets no stall limit.
        if (request.stall_timeout.count() > 0) {
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(request.stall_timeout.count()));
        }
        if (resolve)
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
        // A proxy's CONNECT answer is not a head of the exchange.
        if (request.on_head || request.redirect_policy)
            curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (request.receive_buffer_bytes > 0)
            curl_easy_setopt(h, CURLOPT_BUFFERSIZE,
                             static_cast<long>(request.receive_buffer_bytes));
        if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
            curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
        // libcurl leaves the progress callback off by default, so NOPROGRESS has to be cleared as
        // well.
        if (request.keep_going) {
            sink.keep_going = &request.keep_going;
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
        if (method == "HEAD") {
            sink.head_only = true;
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (send_body) {
            // libcurl does not copy these bytes: the request's body must stay in place until the
            // transfer ends. The explicit size lets the body contain zero bytes.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            // Setting the post fields makes the request a POST, so another method, such as PUT,
            // needs its name set over it.
            if (method != "POST")
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (bodyless_post) {
            // The empty string matters: with a null pointer libcurl would look for the body in its
            // read callback.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        } else if (method != "GET") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK) {
            HttpError failed =
                transfer_error(code, sink, detail, request.total_timeout, request.max_reply_bytes);
            // Lets the caller tell a failure before any answer from one in the middle of an
            // answer; in the second case the status already received is passed on.
            failed.response_started = sink.response_started;
            failed.length_declared = sink.declared_too_large;
            if (sink.response_started)
                failed.status = sink.head_status;
            return std::unexpected(std::move(failed));
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

        char* next = nullptr;
        // With a policy, the choice was made in end_of_head and is only read here. Otherwise
        // libcurl gives the absolute target, or null when the answer has no Location.
        const bool redirect =
            request.redirect_policy
                ? sink.next_url.has_value()
                : request.follow_redirects && status >= 300 && status < 400 &&
                      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK &&
                      next != nullptr;
        if (!redirect) {
            HttpResponse response;
            response.status = status;
            response.reason = std::move(sink.reason);
            response.headers = std::move(sink.headers);
            response.body = std::move(sink.body);
            // The URL of the last hop, which may differ from the one requested.
            response.url = url;
            return response;
        }
        // With a limit of 5, hops 0 to 4 may redirect and a redirect on hop 5 fails, so at most 6
        // requests are sent. A limit of 0 refuses the first redirect.
        if (hop >= request.max_redirects)
            return std::unexpected(error(HttpErrorKind::transport, "trop de redirections"));
        // next belongs to the libcurl handle, so it is copied before the reset of the next hop.
        url = request.redirect_policy ? *sink.next_url : std::string(next);
        requested.push_back(url);
        auto next_origin = origin_of(url);
        // A redirect may not lead out of http and https, even when the policy has accepted it.
        if (!next_origin || (next_origin->scheme != "http" && next_origin->scheme != "https"))
            return std::unexpected(
                error(HttpErrorKind::invalid_request, "redirection vers une adresse refusée"));
        // Secrets were meant for the first origin only.
        if (!(*next_origin == first_origin))
            std::erase_if(headers, [](const auto& hd) { return is_secret_header(hd.first); });
        origin = next_origin;
        // A POST answered with 302 goes on as a GET without its body, while 307 and 308 repeat the
        // method and the body.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            send_body = false;
        }
    }
}

// The views point to string literals, so they remain valid for the whole run. A code missing from
// the list gives nullopt.
std::optional<std::string_view> http_reason_phrase(long status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return std::nullopt;
    }
}

// 404 gives "404 Not Found"; a code without a phrase, such as 299, gives "299 <unknown status
// code>". The reason sent by the server plays no part.
std::string http_status_text(long status) {
    auto phrase = http_reason_phrase(status);
    return std::to_string(status) + " " +
           std::string(phrase ? *phrase : std::string_view("<unknown status code>"));
}

} // namespace kelvanor
