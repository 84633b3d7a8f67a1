#pragma once
// A raw HTTP client for the loopback servers' tests: requests are written by
// hand, so every malformed or hostile shape can be sent exactly, and answers
// are read back byte for byte.
#include <arpa/inet.h>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor::test {

inline int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads until the server closes, or until `until` appears when given.
inline std::string read_text(int fd, std::string_view until = {}) {
    std::string out;
    char buffer[16384];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (!until.empty() && out.find(until) != std::string::npos)
            break;
    }
    return out;
}

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-cased names
    std::string body;
    std::string raw;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "<absent>" : it->second;
    }
};

inline Answer parse_answer(const std::string& raw) {
    Answer answer;
    answer.raw = raw;
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return answer;
    answer.body = raw.substr(end + 4);
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (line.size() > 12)
        answer.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = line.substr(colon + 2);
    }
    return answer;
}

// One request on its own connection; the answer read until the server closes.
inline Answer exchange_raw(std::uint16_t port, std::string_view request) {
    const int fd = connect_loopback(port);
    if (fd < 0)
        return {};
    send_text(fd, request);
    Answer answer = parse_answer(read_text(fd));
    ::close(fd);
    return answer;
}

} // namespace kelvanor::test
