// The egress proxy as its clients meet it: the request forms it takes and
// refuses, a tunnel to an allowed listener on loopback carrying bytes both
// ways, every refusal answered and counted, the user's own proxy asked in
// its place, and every tunnel ended with the proxy.
#include "platform/connect_proxy.hpp"

#include "platform/byte_relay.hpp"
#include "platform/loopback_socket.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ConnectRequest, OnlyATunnelToAPlainHostAndPortIsTaken) {
    const struct {
        const char* head;
        std::optional<ConnectTarget> target;
    } cases[] = {
        {"CONNECT api.openai.com:443 HTTP/1.1\r\nHost: api.openai.com:443\r\n\r\n",
         ConnectTarget{"api.openai.com", 443}},
        {"CONNECT API.OpenAI.com.:443 HTTP/1.0\r\n\r\n", ConnectTarget{"api.openai.com", 443}},
        {"CONNECT 127.0.0.1:8080 HTTP/1.1\r\n\r\n", ConnectTarget{"127.0.0.1", 8080}},
        {"CONNECT [::1]:443 HTTP/1.1\r\n\r\n", ConnectTarget{"::1", 443}},
        // Another method, a URL, no port, a bad port, a host that is not one.
        {"GET http://api.openai.com/ HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT http://api.openai.com:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com:0 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com:65536 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com:44x HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT user@api.openai.com:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api..openai.com:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT -api.openai.com:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT [nonsense]:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com:443 HTTP/2\r\n\r\n", std::nullopt},
        {"CONNECT  api.openai.com:443 HTTP/1.1\r\n\r\n", std::nullopt},
        {"CONNECT api.openai.com:443 HTTP/1.1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(parse_connect_request(c.head), c.target);
    }
}

TEST(ConnectRequest, TheUsersProxyIsAPlainHttpUrl) {
    const auto plain = parse_upstream_proxy("http://proxy.corp.example:3128/");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->address, (ConnectTarget{"proxy.corp.example", 3128}));
    EXPECT_FALSE(plain->authorization);
    const auto with_login = parse_upstream_proxy("http://me:p%40ss@10.0.0.1");
    ASSERT_TRUE(with_login);
    EXPECT_EQ(with_login->address, (ConnectTarget{"10.0.0.1", 80}));
    EXPECT_EQ(with_login->authorization, "Basic bWU6cEBzcw=="); // me:p@ss
    for (const char* refused : {"https://proxy:3128", "socks5://proxy:1080", "proxy:3128",
                                "http://proxy:3128/path", "http://"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_upstream_proxy(refused));
    }
}

// A UNIX stream socket connected to `path`.
UniqueFd connect_unix(const fs::path& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return fd;
}

// What a socket says before it closes or `wait` passes.
std::string read_all(const UniqueFd& fd, std::chrono::milliseconds wait = 5s) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    for (;;) {
        const auto got = receive_until(fd, buffer, sizeof buffer, deadline);
        if (!got || *got == 0) {
            return text;
        }
        text.append(buffer, *got);
    }
}

void send_text(const UniqueFd& fd, std::string_view text) {
    ASSERT_TRUE(send_until(fd, text, std::chrono::steady_clock::now() + 5s));
}

// A loopback listener that answers every connection with what it read
// until its peer ended sending, in capitals: a tunnel's two directions and
// its half-close at once.
class ShoutingListener {
  public:
    ShoutingListener() : socket_(*listen_on_loopback()) {
        server_ = std::thread([this] {
            while (serving_) {
                auto peer = accept_peer(socket_, 100ms);
                if (!peer || !*peer) {
                    continue;
                }
                ++accepted_;
                std::string said = read_all((*peer)->fd);
                for (char& c : said) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                (void)send_until((*peer)->fd, said, std::chrono::steady_clock::now() + 5s);
            }
        });
    }
    ~ShoutingListener() {
        serving_ = false;
        server_.join();
    }
    std::uint16_t port() const { return socket_.port; }
    int accepted() const { return accepted_; }

  private:
    ListeningSocket socket_;
    std::atomic<bool> serving_{true};
    std::atomic<int> accepted_{0};
    std::thread server_;
};

class ConnectProxyRun : public ::testing::Test {
  protected:
    std::unique_ptr<ConnectProxy> start(ConnectProxyRules rules) {
        auto proxy = ConnectProxy::start(socket_, std::move(rules));
        EXPECT_TRUE(proxy.has_value()) << proxy.error();
        return proxy ? std::move(*proxy) : nullptr;
    }
    ConnectProxyRules only(ConnectTarget allowed) {
        ConnectProxyRules rules;
        rules.allows = [allowed](const ConnectTarget& t) { return t == allowed; };
        return rules;
    }
    // One request's whole exchange: what the proxy (and the far end) said.
    std::string exchange(std::string_view request) {
        const UniqueFd client = connect_unix(socket_);
        EXPECT_TRUE(client);
        send_text(client, request);
        ::shutdown(client.get(), SHUT_WR);
        return read_all(client);
    }

    test::TempAppDir temp_;
    fs::path socket_ = temp_.root() / "egress.sock";
    ShoutingListener vendor_;
};

TEST_F(ConnectProxyRun, AnAllowedTunnelCarriesBothWaysAndTheRestIsRefusedAndCounted) {
    const std::string port = std::to_string(vendor_.port());
    auto proxy = start(only({"localhost", vendor_.port()}));
    ASSERT_TRUE(proxy);
    // Only the program's user may connect.
    struct stat info {};
    ASSERT_EQ(::stat(socket_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    // The name is resolved by the proxy; what the client sent with its
    // request goes through first.
    EXPECT_EQ(exchange("CONNECT localhost:" + port + " HTTP/1.1\r\nHost: localhost\r\n\r\nhello"),
              "HTTP/1.1 200 Connection established\r\n\r\nHELLO");
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } refused[] = {
        {"the same listener by its address", "CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"another port",
         "CONNECT localhost:" + std::to_string(vendor_.port() + 1) + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"a plain request", "GET http://localhost:" + port + "/ HTTP/1.1\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"a head that never ends",
         "CONNECT localhost:" + port + " HTTP/1.1\r\nX: " + std::string(kConnectHeadBytes, 'x'),
         "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(exchange(c.request).starts_with(c.answer));
    }
    EXPECT_EQ(vendor_.accepted(), 1);
    const ConnectProxyCounts counts = proxy->counts();
    EXPECT_EQ(counts.allowed, 1U);
    EXPECT_EQ(counts.refused, 4U);
}

TEST_F(ConnectProxyRun, AnAllowedHostThatDoesNotAnswerIsABadGateway) {
    auto proxy = start(only({"unreachable.invalid", 443}));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(exchange("CONNECT unreachable.invalid:443 HTTP/1.1\r\n\r\n")
                    .starts_with("HTTP/1.1 502 Bad Gateway"));
}

// Where the user's environment names a proxy, the tunnel is asked of it,
// with its login, and what it answers after its own 200 reaches the client.
TEST_F(ConnectProxyRun, TheUsersProxyOpensTheTunnel) {
    auto upstream = *listen_on_loopback();
    std::string asked;
    std::thread server([&] {
        auto peer = accept_peer(upstream, 5s);
        if (!peer || !*peer) {
            return;
        }
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (asked.find("\r\n\r\n") == std::string::npos) {
            const auto got = receive_until((*peer)->fd, buffer, sizeof buffer, deadline);
            if (!got || *got == 0) {
                return;
            }
            asked.append(buffer, *got);
        }
        (void)send_until((*peer)->fd, "HTTP/1.1 200 OK\r\n\r\nfrom the vendor", deadline);
    });
    ConnectProxyRules rules = only({"vendor.invalid", 443});
    rules.upstream =
        parse_upstream_proxy("http://me:secret@127.0.0.1:" + std::to_string(upstream.port));
    auto proxy = start(std::move(rules));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(exchange("CONNECT vendor.invalid:443 HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 200 Connection established\r\n\r\nfrom the vendor");
    server.join();
    EXPECT_EQ(asked, "CONNECT vendor.invalid:443 HTTP/1.1\r\nHost: vendor.invalid:443\r\n"
                     "Proxy-Authorization: Basic bWU6c2VjcmV0\r\n\r\n");
}

// A tunnel still open ends with the proxy: the run's end leaves nothing
// carrying bytes.
TEST_F(ConnectProxyRun, ATunnelEndsWithTheProxy) {
    auto proxy = start(only({"localhost", vendor_.port()}));
    ASSERT_TRUE(proxy);
    const UniqueFd client = connect_unix(socket_);
    ASSERT_TRUE(client);
    send_text(client, "CONNECT localhost:" + std::to_string(vendor_.port()) + " HTTP/1.1\r\n\r\n");
    char buffer[64];
    const auto got =
        receive_until(client, buffer, sizeof buffer, std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(got && *got > 0);
    proxy.reset();
    EXPECT_EQ(read_all(client, 5s), "");
}

} // namespace
} // namespace kelvanor
