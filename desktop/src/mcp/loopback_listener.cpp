/*
 * Carries one HTTP/1.x exchange over an accepted loopback socket: it gathers the head, parses it,
 * hands out a request whose body is read on demand, writes one reply and closes. The order
 * matters, because the request is filled from what parsing stored and the body reader begins with
 * bytes that arrived behind the head. A single buffer serves both phases, and separate deadlines
 * bound the head, the body and the writing. A malformed head ends the connection unanswered,
 * whereas an unusable Content-Length is only flagged so that the caller can answer it.
 */
#include "mcp/loopback_listener.hpp"

#include "platform/http/http_client.hpp"

#include <chrono>
#include <cstdio>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// Plain ranges instead of the library's character classes keep the result independent of the
// locale. Bytes outside ASCII are not token characters.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    // An empty name or method is no token, so a header line that starts with its colon is refused.
    if (text.empty())
        return false;
    for (char c : text)
        if (!is_token_char(c))
            return false;
    return true;
}

// Folds only A to Z, which is enough for header names and does not depend on the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Header values may hold visible bytes, blanks and non-ASCII, never controls.
bool is_clean_value(std::string_view value) {
    for (char c : value) {
        // Without the unsigned cast, a signed char would make UTF-8 bytes negative, and they would
        // be refused as controls.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::uint64_t> read_content_length(std::string_view text) {
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits in 64 bits, so the loop
    // below needs no overflow check. Signs and blanks are refused as non-digits.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// IMF-fixdate, spelled without the process locale (the window sets a French one).
std::string http_date() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    // Splits the time into whole days and the rest: 90061 seconds after the epoch is one day plus
    // 3661 seconds, printed as "Fri, 02 Jan 1970 01:01:01 GMT".
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char buffer[40];
    // The weekday encoding starts at 0 for Sunday and so indexes the table directly, while months
    // start at 1 and need the subtraction.
    std::snprintf(buffer, sizeof buffer, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                  kDays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

} // namespace

// What a closing connection still discards from a client that is sending.
constexpr std::chrono::milliseconds kCloseLinger{250};
constexpr std::size_t kCloseDiscardBytes = 1u << 20;

// The deadline is fixed once for the whole head, so a client that sends a byte at a time gains no
// extra time.
LoopbackConnection::LoopbackConnection(AcceptedPeer peer, ListenerLimits limits)
    : fd_(std::move(peer.fd)), peer_(std::move(peer.address)), limits_(limits),
      head_deadline_(Clock::now() + limits.read_timeout) {}

// May block while the peer is still sending, so the session lets its connections be destroyed on
// the pool rather than on its own thread.
LoopbackConnection::~LoopbackConnection() {
    close_after_answer(std::move(fd_), kCloseLinger, kCloseDiscardBytes);
}

// Must not be called again after `complete`: by then the buffer holds body bytes, which would be
// searched as if they were a head.
HeadProgress LoopbackConnection::take_head_bytes() {
    // The four-byte blank line may be split between two reads, so the search steps back three
    // bytes. If 100 bytes ending in CR LF CR were held and LF arrives, searching from 97 finds it,
    // without rescanning the rest.
    const std::size_t searched_from = buffer_.size() < 3 ? 0 : buffer_.size() - 3;
    char chunk[8192];
    auto got = receive_until(fd_, chunk, sizeof chunk, head_deadline_);
    if (!got || *got == 0)
        return HeadProgress::refused;
    buffer_.append(chunk, *got);
    const std::size_t end = buffer_.find("\r\n\r\n", searched_from);
    // Until the blank line is found, the buffer may hold exactly the limit; one byte more ends the
    // connection.
    if (end == std::string::npos)
        return buffer_.size() > limits_.max_head_bytes ? HeadProgress::refused
                                                       : HeadProgress::incomplete;
    if (end > limits_.max_head_bytes || !parse_head(end))
        return HeadProgress::refused;
    return HeadProgress::complete;
}

// The blocking way to get a head, for a caller that does not poll sockets. It ends because the
// deadline does not move between rounds.
bool LoopbackConnection::read_head() {
    for (;;) {
        switch (take_head_bytes()) {
        case HeadProgress::complete:
            return true;
        case HeadProgress::refused:
            return false;
        case HeadProgress::incomplete:
            break;
        }
    }
}

bool LoopbackConnection::parse_head(std::size_t end) {
    // The views below point into this local string, which therefore has to live until the function
    // returns. Whatever follows the blank line goes back into the buffer as the start of the body.
    const std::string data = std::move(buffer_);
    buffer_ = data.substr(end + 4);

    std::string_view head(data.data(), end + 2); // every line ends with CR LF
    bool first = true;
    std::optional<std::uint64_t> length;
    while (!head.empty()) {
        // Always finds a line end, because the view was cut just after a CR LF; the removal below
        // relies on that.
        const auto eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        if (first) {
            first = false;
            const auto a = line.find(' ');
            // For "POST /mcp HTTP/1.1" the spaces are at 4 and 9, giving the target four
            // characters from 5. A third space would end up in the version and fail its exact
            // comparison.
            const auto b = line.find(' ', a == std::string_view::npos ? a : a + 1);
            if (a == std::string_view::npos || b == std::string_view::npos)
                return false;
            method_ = std::string(line.substr(0, a));
            target_ = std::string(line.substr(a + 1, b - a - 1));
            const std::string_view version = line.substr(b + 1);
            // The value check lets tabs through, so blanks in the target need their own test.
            if (!is_token(method_) || target_.empty() || !is_clean_value(target_) ||
                target_.find_first_of(" \t") != std::string::npos ||
                (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false; // a folded or broken line
        // The name is deliberately left untrimmed: a blank before the colon, or at the start of a
        // folded line, is not a token character and refuses the head.
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (!is_token(name) || !is_clean_value(value))
            return false;
        if (equals_ignoring_case(name, "content-length")) {
            // An unreadable length, or two that disagree, leave the body's end
            // unknown: the request is answered 400 and its body never read.
            auto parsed = read_content_length(value);
            // Repeated lengths are compared as numbers, so "10" and "010" agree while "10" and
            // "11" do not. Once set, the flag stays set whatever lines follow.
            if (!parsed || (length && *length != *parsed))
                length_invalid_ = true;
            else
                length = parsed;
        }
        if (equals_ignoring_case(name, "expect") && equals_ignoring_case(value, "100-continue"))
            expects_continue_ = true;
        // Names keep the case they were sent in and repeats are all kept, in order; folding them
        // is left to the bounded read.
        headers_.emplace_back(name, value);
    }
    // With an invalid length this is 0, so the body reader returns an empty string without
    // touching the socket.
    declared_length_ = length_invalid_ ? 0 : length.value_or(0);
    return true;
}

// Copies the parsed fields instead of moving them, since respond() still needs the method to
// recognise HEAD.
IncomingRequest LoopbackConnection::request() {
    IncomingRequest request;
    request.peer_address = peer_;
    request.method = method_;
    request.target = target_;
    request.headers = headers_;
    request.declared_length = declared_length_;
    request.declared_length_invalid = length_invalid_;
    request.read_body = [this](std::size_t max) { return read_body(max); };
    return request;
}

// Returns the smaller of the declared length and `max`, or nullopt if that many bytes do not come.
// It is meant for one call: the buffered bytes are moved out and no count of delivered bytes is
// kept.
std::optional<std::string> LoopbackConnection::read_body(std::size_t max) {
    const std::uint64_t wanted = std::min<std::uint64_t>(declared_length_, max);
    if (wanted == 0)
        return std::string();
    // If body bytes are already here, the client did not wait for permission and the interim line
    // is pointless.
    if (expects_continue_ && buffer_.empty()) {
        const auto deadline = Clock::now() + limits_.write_timeout;
        if (!send_all("HTTP/1.1 100 Continue\r\n\r\n", deadline))
            return std::nullopt;
    }
    std::string body = std::move(buffer_);
    buffer_.clear();
    // Bytes past the wanted count are dropped: with 12 buffered and 10 wanted, 10 remain. Nothing
    // else would use them, as the connection closes after one answer.
    if (body.size() > wanted)
        body.resize(static_cast<std::size_t>(wanted));
    body.reserve(static_cast<std::size_t>(wanted));
    // The body gets a read timeout of its own, spanning all the reads below rather than restarting
    // with each.
    const auto deadline = Clock::now() + limits_.read_timeout;
    while (body.size() < wanted) {
        char chunk[16384];
        // Asks for no more than is still missing, so the body cannot overshoot: for 20000 bytes, a
        // full first chunk of 16384 leaves 3616 to ask for.
        const std::size_t ask = std::min<std::size_t>(sizeof chunk, wanted - body.size());
        auto got = receive_until(fd_, chunk, ask, deadline);
        if (!got || *got == 0)
            return std::nullopt; // late, or the client closed before its declared length
        body.append(chunk, *got);
    }
    return body;
}

bool LoopbackConnection::send_all(std::string_view bytes, Clock::time_point deadline) {
    return send_until(fd_, bytes, deadline).has_value();
}

void LoopbackConnection::respond(const RawReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    // The reason phrase is looked up again from the number, because the parsed reply carries only
    // the status. A code without a standard phrase gets the placeholder.
    head += http_reason_phrase(reply.status).value_or("<unknown status code>");
    head += "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // No length on a 204: it never has a body.
    if (reply.status != 204)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\nDate: " + http_date() + "\r\nServer: kelvanor-local-mcp\r\n\r\n";
    // One deadline covers head and body together. A HEAD request still gets the Content-Length of
    // the body that is withheld from it.
    const auto deadline = Clock::now() + limits_.write_timeout;
    if (send_all(head, deadline) && method_ != "HEAD")
        send_all(reply.body, deadline);
}

IoResult<std::unique_ptr<LoopbackListener>> LoopbackListener::bind(ListenerLimits limits) {
    auto socket = TRY(listen_on_loopback(64));
    // The constructor is private, which std::make_unique cannot reach, hence the plain `new`.
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(socket), limits));
}

IoResult<std::unique_ptr<LoopbackConnection>>
LoopbackListener::accept(std::chrono::milliseconds wait) {
    auto peer = TRY(accept_peer(socket_, wait));
    // No peer within the wait is a normal outcome and gives a null pointer, so callers must check
    // both the result and the pointer.
    if (!peer)
        return std::unique_ptr<LoopbackConnection>();
    // The head deadline starts running here, when the connection object is built.
    return std::make_unique<LoopbackConnection>(std::move(*peer), limits_);
}

} // namespace kelvanor
