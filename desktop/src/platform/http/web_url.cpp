/*
 * Parses an absolute URL into a WebUrl and writes it back in a normal form, so that many spellings
 * of one address end up as the same text. parse_web_url cleans the input, reads the scheme, cuts
 * fragment and query off the end, then passes the authority to read_authority and what is left to
 * parse_path. The scheme has to come first, because it decides the separators, the escapes, the
 * host rules and the default port. A refusal in a helper travels up as false or an empty optional
 * and makes the whole parse return nothing.
 */
#include "platform/http/web_url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kelvanor {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked that `c` is a hex digit. Setting bit 0x20 turns 'F' into 'f', which
// gives 5 + 10 = 15.
int hex_value(char c) {
    return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

enum class EncodeSet { c0_control, userinfo, path, query, special_query, fragment };

// '%' is in none of the sets, so escapes already present in the input pass through and are not
// encoded a second time. Control bytes, DEL and bytes of non-ASCII text are encoded in every set.
bool needs_encoding(unsigned char b, EncodeSet set) {
    if (b < 0x20 || b > 0x7E)
        return true;
    const auto in = [b](std::string_view chars) { return chars.find(char(b)) != chars.npos; };
    switch (set) {
    case EncodeSet::c0_control:
        return false;
    case EncodeSet::fragment:
        return in(" \"<>`");
    case EncodeSet::query:
        return in(" \"#<>");
    // Differs from the plain query set by the apostrophe.
    case EncodeSet::special_query:
        return in(" \"#<>'");
    case EncodeSet::path:
        return in(" \"#<>?`{}");
    case EncodeSet::userinfo:
        return in(" \"#<>?`{}/:;=@[\\]^|");
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the unsigned type, a byte above 0x7F could be negative and index outside kHex.
        // The UTF-8 bytes of "é", C3 and A9, become "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        if (needs_encoding(b, set)) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Decodes in a single pass and keeps a '%' without two hex digits after it as it stands: "%41%zz"
// gives "A%zz".
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
            is_hex_digit(text[i + 2])) {
            out.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Used for two decisions: whether a scheme is special, and whether a written port is redundant.
// "file" has no port, so is_special_scheme() names it separately.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

bool forbidden_host_char(char c) {
    // The length 17 is given because the list starts with a NUL, at which a view made from the
    // bare literal would end. It must change along with the list.
    return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}
bool forbidden_domain_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return forbidden_host_char(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hex after
// "0x". Values past 2^32 are only ever errors, so they saturate there.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // An empty part, as in "1..2", is an error, whereas "0x" with nothing after it passes this
    // test and reads as 0.
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const bool ok = radix == 16   ? is_hex_digit(c)
                        : radix == 10 ? is_digit(c)
                                      : c >= '0' && c <= '7';
        if (!ok)
            return std::nullopt;
        // The cap of 2^33 lies above the largest limit in parse_ipv4, 2^32, so a capped value is
        // still refused there. It also keeps the multiplication far from overflowing, however long
        // the part is.
        value = std::min<std::uint64_t>(value * radix + hex_value(c), std::uint64_t{1} << 33);
    }
    return value;
}

// Returns at least one part, even for empty text, so callers may use back() freely. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == text.npos ? text.npos : dot - start));
        if (dot == text.npos)
            return parts;
        start = dot + 1;
    }
}

// Decides whether a host has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts as well.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit))
        return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto n = ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // With n parts the last one has 5 - n bytes to fill: the limit is 2^8 for four parts, 2^24 for
    // two and 2^32 for one.
    const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// The text between the brackets, read by the standard's IPv6 parser and
// written back compressed ("[::1]").
std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    // Index of the first piece after "::", if there was one. A second "::" finds it set and is
    // refused.
    std::optional<int> compress;
    std::size_t p = 0;
    // Reads past the end give NUL, so looking one character ahead needs no bounds check. A real
    // NUL in the text looks the same, which is why several tests below compare `p` with the size
    // as well.
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8)
            return std::nullopt;
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && is_hex_digit(at(p))) {
            value = value * 16 + unsigned(hex_value(at(p)));
            ++p;
            ++length;
        }
        // A dot means that the digits just read belong to an IPv4 tail. It fills two pieces, so it
        // cannot start after piece 6, and it has to be the end of the address.
        if (at(p) == '.' && p < in.size()) {
            if (length == 0 || piece > 6)
                return std::nullopt;
            // The digits were read as hex; going back lets them be read again as decimal.
            p -= std::size_t(length);
            int numbers_seen = 0;
            while (p < in.size()) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4)
                        return std::nullopt;
                    ++p;
                }
                if (!is_digit(at(p)) || p >= in.size())
                    return std::nullopt;
                std::optional<unsigned> part;
                while (p < in.size() && is_digit(at(p))) {
                    const unsigned digit = unsigned(at(p) - '0');
                    // A digit after a leading 0 is refused, so "01" is no valid part here, unlike
                    // in parse_ipv4.
                    if (part && *part == 0)
                        return std::nullopt;
                    part = part ? *part * 10 + digit : digit;
                    if (*part > 255)
                        return std::nullopt;
                    ++p;
                }
                address[std::size_t(piece)] =
                    std::uint16_t(address[std::size_t(piece)] * 0x100 + *part);
                if (++numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (p < in.size() && at(p) == ':') {
            // A single colon must be followed by something. For "1::2" the second colon is left
            // for the next round, which records the compression.
            ++p;
            if (p >= in.size())
                return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[std::size_t(piece++)] = std::uint16_t(value);
    }
    // The pieces after "::" were stored right behind the gap and are now moved to the end, last
    // one first. In "1::2" the 2 sits at index 2 with one swap to do, so it changes places with
    // index 7 and leaves zeros between.
    if (compress) {
        int swaps = piece - *compress;
        for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
            std::swap(address[std::size_t(piece)], address[std::size_t(*compress + swaps - 1)]);
    } else if (piece != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces becomes "::".
    int best = -1;
    // Starting at 1 means a lone zero piece is not compressed, and the strict comparison below
    // keeps the earlier of two equal runs.
    int best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[std::size_t(j)] == 0)
            ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // A piece before the run has already written one colon, so one more completes the
            // "::"; at the very start both are needed.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        static constexpr std::string_view kLowerHex = "0123456789abcdef";
        std::string piece_text;
        // The test for empty text makes a zero piece come out as "0"; other values get no leading
        // zeros.
        for (unsigned v = address[std::size_t(i)]; piece_text.empty() || v; v >>= 4)
            piece_text.insert(piece_text.begin(), kLowerHex[v & 0xF]);
        out += piece_text;
        if (i < 7)
            out += ':';
    }
    return out + "]";
}

struct ParsedHost {
    WebHostKind kind;
    std::string text;
};

// Picks the kind of host by its form. Brackets mean IPv6 for any scheme; the other IPv4 and domain
// rules apply to special schemes, while the rest keep their host as opaque text.
std::optional<ParsedHost> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return std::nullopt;
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6)
            return std::nullopt;
        return ParsedHost{WebHostKind::ipv6, *v6};
    }
    if (!special) {
        if (std::any_of(input.begin(), input.end(), forbidden_host_char))
            return std::nullopt;
        if (input.empty())
            return ParsedHost{WebHostKind::none, ""};
        return ParsedHost{WebHostKind::opaque, percent_encode(input, EncodeSet::c0_control)};
    }
    // Decoding comes before the checks, so that an escaped character is judged like a plain one:
    // "ex%61mple.com" becomes "example.com", and "%2F" turns into a '/' that is refused below.
    std::string domain = percent_decode(input);
    // Non-ASCII names are refused, not converted; a caller has to supply such a name in its ASCII
    // form.
    if (std::any_of(domain.begin(), domain.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    std::transform(domain.begin(), domain.end(), domain.begin(), ascii_lower);
    // '%' is forbidden after decoding, so an escape that was itself escaped, such as "%2541", is
    // refused and not decoded again.
    if (domain.empty() || std::any_of(domain.begin(), domain.end(), forbidden_domain_char))
        return std::nullopt;
    if (ends_in_number(domain)) {
        auto v4 = parse_ipv4(domain);
        if (!v4)
            return std::nullopt;
        return ParsedHost{WebHostKind::ipv4, *v4};
    }
    return ParsedHost{WebHostKind::domain, domain};
}

// For special schemes a backslash separates like a slash, in the path as well as at the end of the
// authority.
bool is_separator(char c, bool special) {
    return c == '/' || (special && c == '\\');
}

bool single_dot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}
// A dot may be written as "%2e" in either case, and such segments have to count too; otherwise an
// escaped ".." would stay in the path unresolved.
bool double_dot(std::string_view s) {
    std::string lowered(s);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
    return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// A path made of segments, each led by a separator; "." and ".." resolved.
std::string parse_path(std::string_view text, bool special) {
    std::vector<std::string> segments;
    // The first separator only opens the path. Without this step "/a" would start with an empty
    // segment and come out as "//a".
    if (!text.empty() && is_separator(text.front(), special))
        text.remove_prefix(1);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end], special))
            ++end;
        const bool last = end >= text.size();
        // Encoding before the dot checks does not disturb them, as neither '.' nor '%' is changed
        // by the path set.
        const std::string segment =
            percent_encode(text.substr(start, end - start), EncodeSet::path);
        // At the root there is nothing to remove, so surplus ".." segments vanish. When ".." comes
        // last, an empty segment keeps the trailing slash: "/a/b/.." gives "/a/".
        if (double_dot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.emplace_back();
        } else if (single_dot(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments)
        out += "/" + segment;
    return out;
}

// "user:password@host:port" of an authority; false on a refusal.
bool read_authority(std::string_view authority, bool special, WebUrl& url) {
    // The last '@' ends the user information, and earlier ones belong to it. "a@b:c@h" gives the
    // user "a%40b", the password "c" and the host "h".
    const auto at = authority.rfind('@');
    if (at != authority.npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const auto colon = userinfo.find(':');
        url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != userinfo.npos)
            url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
        authority.remove_prefix(at + 1);
        if (authority.empty())
            return false;
    }
    // Colons inside brackets are part of an IPv6 address. In "[::1]:8080" the port begins at the
    // colon after the bracket.
    bool in_brackets = false;
    std::size_t colon = authority.npos;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        else if (authority[i] == ']')
            in_brackets = false;
        else if (authority[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host_text = authority.substr(0, colon);
    if (special && host_text.empty())
        return false;
    auto host = parse_host(host_text, special);
    if (!host)
        return false;
    url.host_kind = host->kind;
    url.host = std::move(host->text);
    if (colon != authority.npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), is_digit))
            return false;
        // A colon with nothing behind it counts as no port.
        if (!port.empty()) {
            std::uint32_t value = 0;
            for (const char c : port) {
                value = value * 10 + std::uint32_t(c - '0');
                // Checking after each digit stops long input before the 32-bit value can overflow.
                if (value > 65535)
                    return false;
            }
            if (default_port(url.scheme) != value)
                url.port = std::uint16_t(value);
        }
    }
    return true;
}

} // namespace

bool WebUrl::special() const {
    return is_special_scheme(scheme);
}

// Leaves out user name and password. Scheme and domain are already in lower case and default ports
// are gone, so two origins can be compared as text.
std::string WebUrl::origin() const {
    std::string out = scheme + "://" + host;
    if (port)
        out += ":" + std::to_string(*port);
    return out;
}

std::string WebUrl::serialize() const {
    std::string out = scheme + ":";
    if (host_kind != WebHostKind::none || scheme == "file") {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += host;
        if (port)
            out += ":" + std::to_string(*port);
    }
    out += path;
    // Tests for presence, not content: a URL ending in a bare '?' has an empty query and gets its
    // '?' back.
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

std::optional<WebUrl> parse_web_url(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // go from anywhere.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20)
        raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20)
        raw.remove_suffix(1);
    // `rest` and the views cut from it below point into this string, so it must stay unchanged
    // once they exist.
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r')
            text.push_back(c);
    }

    WebUrl url;
    std::size_t i = 0;
    // A scheme has to start with a letter, so relative references such as "/a" or "//host" are
    // refused here; there is no base URL to resolve them against.
    if (text.empty() || !is_alpha(text[0]))
        return std::nullopt;
    while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        url.scheme.push_back(ascii_lower(text[i++]));
    if (i >= text.size() || text[i] != ':')
        return std::nullopt;
    std::string_view rest = std::string_view(text).substr(i + 1);
    const bool special = url.special();

    // Query and fragment come off the end first: nothing before them reads
    // '?' or '#' as its own.
    const auto hash = rest.find('#');
    if (hash != rest.npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != rest.npos) {
        url.query = percent_encode(rest.substr(question + 1),
                                   special ? EncodeSet::special_query : EncodeSet::query);
        rest = rest.substr(0, question);
    }

    const auto leading_separators = [&](std::string_view s) {
        std::size_t n = 0;
        while (n < s.size() && is_separator(s[n], special))
            ++n;
        return n;
    };
    bool has_authority = false;
    if (url.scheme == "file") {
        has_authority = leading_separators(rest) >= 2;
        if (has_authority)
            rest.remove_prefix(2);
    } else if (special) {
        rest.remove_prefix(leading_separators(rest));
        has_authority = true;
    } else {
        has_authority = rest.starts_with("//");
        if (has_authority)
            rest.remove_prefix(2);
    }
    if (has_authority) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end], special))
            ++end;
        const std::string_view authority = rest.substr(0, end);
        if (url.scheme == "file") {
            if (!authority.empty()) {
                // The whole authority is read as a host. A user name or port is therefore refused,
                // since '@' and ':' are forbidden host characters.
                auto host = parse_host(authority, true);
                if (!host)
                    return std::nullopt;
                if (host->text != "localhost") {
                    url.host_kind = host->kind;
                    url.host = host->text;
                }
            }
        } else if (!read_authority(authority, special, url)) {
            return std::nullopt;
        }
        rest.remove_prefix(end);
    }
    if (special || (!rest.empty() && rest.front() == '/'))
        url.path = parse_path(rest, special);
    else
        url.path = percent_encode(rest, EncodeSet::c0_control); // an opaque path
    return url;
}

} // namespace kelvanor
