#include "image/model_transfer.hpp"

#include "core/sha256.hpp"
#include "fakes/fake_model_hub.hpp"
#include "fakes/loopback_server.hpp"
#include "image/model_download_client.hpp"
#include "image/model_download_run.hpp"
#include "image/model_transfer_failure.hpp"
#include "platform/file_io.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeModelHub;
using test::hub_reply;
using test::HubReply;
using test::HubRequest;

// The names a test reaches on 127.0.0.1; "evil.test" is in the certificate
// too, so only the policy keeps the transfer away from it.
const std::vector<std::string> kHubNames = {"hub.test", "cdn.hubshort.test",
                                            "cas.bridge.hubshort.test", "evil.test"};

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(generator());
    return out;
}

std::optional<std::string> file_text(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return std::nullopt;
    return test::read_text_file(path);
}

// A file's bytes as a failure message should show them: size and digest.
std::optional<std::string> fingerprint(const std::optional<std::string>& bytes) {
    if (!bytes)
        return std::nullopt;
    return std::to_string(bytes->size()) + " bytes, " + sha256_hex(*bytes);
}

// Points SSL_CERT_FILE at the test authority for the test's length.
class CaBundle {
  public:
    explicit CaBundle(const fs::path& file) {
        if (const char* old = std::getenv("SSL_CERT_FILE"))
            saved_ = old;
        ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    }
    ~CaBundle() {
        if (saved_)
            ::setenv("SSL_CERT_FILE", saved_->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }

  private:
    std::optional<std::string> saved_;
};

class ModelTransfer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certificates_dir_ = new test::TempAppDir();
        certificates_ = new test::TestCertificates(
            test::make_test_certificates(certificates_dir_->root() / "tls", kHubNames));
    }
    static void TearDownTestSuite() {
        delete certificates_;
        delete certificates_dir_;
    }

    ModelTransfer() : ca_(certificates_->ca_file), hub_(*certificates_) {
        use_content(random_bytes(3 * 1024 * 1024 + 17, 7));
        env_.trusted_hosts = {"hub.test", "cdn.hubshort.test", "bridge.hubshort.test"};
        for (const auto& name : kHubNames)
            env_.resolve.push_back(name + ":" + std::to_string(hub_.port()) + ":127.0.0.1");
        env_.wall_ms = [] { return std::uint64_t{1234}; };
        env_.monotonic_now = [] { return std::chrono::steady_clock::now(); };
        env_.sync_partial = sync_file_data;
    }

    void use_content(std::string content) {
        content_ = std::move(content);
        model_.id = "test_model";
        model_.label = "Modèle de test";
        model_.filename = "test.safetensors";
        model_.size_bytes = content_.size();
        model_.sha256 = sha256_hex(content_);
        model_.license_id = "test";
        model_.revision = "0123";
        model_.download_url = hub_.url("hub.test", "/file");
        const fs::path checkpoints = dir_.root() / "models" / "checkpoints";
        job_ = {checkpoints / model_.filename, checkpoints / ".test.safetensors.kelvanor.part",
                model_};
    }

    // Forgets the last run and the files on disk, for the next row.
    void fresh_run() {
        fs::remove_all(dir_.root() / "models");
        cancel_.reset();
        state_ = std::make_unique<ImageModelLibraryState>();
    }

    void write_partial(const std::string& bytes) {
        fs::create_directories(job_.partial_path.parent_path());
        std::ofstream(job_.partial_path, std::ios::binary) << bytes;
    }

    // Registers a run as the install start does, from what lies on disk.
    void register_run() {
        const auto partial = file_text(job_.partial_path);
        auto flag = state_->start(new_model_download_run("imgdl-000000000000000000000001", model_,
                                                         partial ? partial->size() : 0,
                                                         partial.has_value(), 1000));
        ASSERT_TRUE(flag);
        cancel_ = *flag;
    }

    json transfer() {
        if (!cancel_)
            register_run();
        job_.model = model_;
        download_catalog_model(*state_, "imgdl-000000000000000000000001", job_, *cancel_, env_);
        return *state_->get(std::nullopt);
    }

    std::vector<HubRequest> requests_to(const std::string& path) const {
        std::vector<HubRequest> out;
        for (const auto& request : hub_.requests()) {
            if (request.path == path)
                out.push_back(request);
        }
        return out;
    }

    // A run stopped mid-stream: the partial keeps the first `bytes` of the
    // file, the record tells exactly that (not the last paced publication),
    // and no final file appears.
    void expect_stopped_with(const json& run, std::size_t bytes) const {
        EXPECT_EQ(run["status"], "cancelled");
        EXPECT_EQ(run["failure_class"], "cancelled_by_user");
        EXPECT_EQ(run["summary"],
                  "Le fichier partiel géré par Kelvanor est conservé pour une reprise ultérieure.");
        EXPECT_EQ(run["evidence"]["partial_file_preserved"], true);
        EXPECT_EQ(fingerprint(file_text(job_.partial_path)),
                  fingerprint(content_.substr(0, bytes)));
        EXPECT_EQ(run["progress"]["bytes_downloaded"], bytes);
        EXPECT_FALSE(fs::exists(job_.final_path));
    }

    static test::TempAppDir* certificates_dir_;
    static test::TestCertificates* certificates_;

    test::TempAppDir dir_;
    CaBundle ca_;
    FakeModelHub hub_;
    std::string content_;
    CatalogModel model_;
    ModelDownloadJob job_;
    ModelTransferEnv env_;
    std::unique_ptr<ImageModelLibraryState> state_ = std::make_unique<ImageModelLibraryState>();
    std::shared_ptr<std::atomic<bool>> cancel_;
};

test::TempAppDir* ModelTransfer::certificates_dir_ = nullptr;
test::TestCertificates* ModelTransfer::certificates_ = nullptr;

// One row: what lies on disk, how the hub answers, and what the run, the disk
// and the hub show afterwards.
struct Row {
    const char* name;
    std::function<std::optional<std::string>(const std::string& content)> partial;
    std::function<HubReply(const std::string& content, const HubRequest&, int port)> file;
    const char* status;
    const char* failure_class; // nullptr for none
    // The partial afterwards (nullopt: none), from the content.
    std::function<std::optional<std::string>(const std::string& content)> partial_after;
    bool final_present;
    // The Range header of each request of "/file" (empty: no request).
    std::function<std::vector<std::optional<std::string>>(std::size_t size)> ranges;
};

std::optional<std::string> none(const std::string&) {
    return std::nullopt;
}
std::optional<std::string> half(const std::string& c) {
    return c.substr(0, c.size() / 2);
}
std::vector<std::optional<std::string>> one_plain(std::size_t) {
    return {std::nullopt};
}
std::vector<std::optional<std::string>> one_resume(std::size_t size) {
    return {"bytes=" + std::to_string(size / 2) + "-"};
}
std::vector<std::optional<std::string>> no_request(std::size_t) {
    return {};
}
HubReply honest(const std::string& c, const HubRequest& r, int) {
    return test::serve_file(c, r);
}
// A 206 for the rest of the file with `range` as its Content-Range.
std::function<HubReply(const std::string&, const HubRequest&, int)>
ranged(std::function<std::optional<std::string>(std::size_t half, std::size_t size)> range) {
    return [range](const std::string& c, const HubRequest&, int) {
        HubReply reply = hub_reply(206, {}, c.substr(c.size() / 2));
        if (auto value = range(c.size() / 2, c.size()))
            reply.headers.emplace_back("Content-Range", *value);
        return reply;
    };
}
std::function<HubReply(const std::string&, const HubRequest&, int)> redirect(std::string host,
                                                                             std::string path) {
    return [host, path](const std::string&, const HubRequest&, int port) {
        return hub_reply(302,
                         {{"Location", "https://" + host + ":" + std::to_string(port) + path}});
    };
}

TEST_F(ModelTransfer, Outcomes) {
    const auto n = [](std::size_t v) { return std::to_string(v); };
    const std::vector<Row> rows = {
        {"fresh", none, honest, "completed", nullptr, none, true, one_plain},
        {"resume_from_half", half, honest, "completed", nullptr, none, true, one_resume},
        {"range_start_0", half,
         ranged([&](std::size_t, std::size_t s) { return "bytes 0-" + n(s - 1) + "/" + n(s); }),
         "failed", "content_range_mismatch", half, false, one_resume},
        {"range_other_total", half, ranged([&](std::size_t h, std::size_t s) {
             return "bytes " + n(h) + "-" + n(s - 1) + "/" + n(s + 1);
         }),
         "failed", "content_range_mismatch", half, false, one_resume},
        {"range_star", half, ranged([&](std::size_t, std::size_t s) { return "bytes */" + n(s); }),
         "failed", "content_range_mismatch", half, false, one_resume},
        {"range_items", half, ranged([&](std::size_t h, std::size_t s) {
             return "items " + n(h) + "-" + n(s - 1) + "/" + n(s);
         }),
         "failed", "content_range_invalid", half, false, one_resume},
        {"range_without_slash", half,
         ranged([&](std::size_t h, std::size_t s) { return "bytes " + n(h) + "-" + n(s - 1); }),
         "failed", "content_range_invalid", half, false, one_resume},
        {"range_missing", half,
         ranged([](std::size_t, std::size_t) { return std::optional<std::string>(); }), "failed",
         "content_range_missing", half, false, one_resume},
        // The kept half is garbage: only a restart from byte 0 can meet the digest.
        {"200_on_resume_restarts",
         [](const std::string& c) { return std::string(c.size() / 2, 'x'); },
         [](const std::string& c, const HubRequest&, int) { return hub_reply(200, {}, c); },
         "completed", nullptr, none, true, one_resume},
        {"416_keeps_partial", half,
         [](const std::string& c, const HubRequest&, int) {
             return hub_reply(416, {{"Content-Range", "bytes */" + std::to_string(c.size())}});
         },
         "failed", "resume_rejected", half, false, one_resume},
        {"complete_partial", [](const std::string& c) { return c; }, honest, "completed", nullptr,
         none, true, no_request},
        {"corrupt_complete_partial",
         [](const std::string& c) {
             std::string bad = c;
             bad[bad.size() / 3] ^= 0x5a;
             return bad;
         },
         honest, "failed", "sha256_mismatch", none, false, no_request},
        {"partial_one_byte_over", [](const std::string& c) { return c + "x"; }, honest, "failed",
         "partial_size_invalid", [](const std::string& c) { return c + "x"; }, false, no_request},
        {"declared_size_too_large", half,
         [](const std::string& c, const HubRequest& r, int) {
             HubReply reply = test::serve_file(c, r);
             reply.announced_length = reply.body.size() + 1;
             return reply;
         },
         "failed", "declared_size_too_large", none, false, one_resume},
        {"cut_mid_stream", none,
         [](const std::string& c, const HubRequest&, int) {
             HubReply reply = hub_reply(200, {}, c);
             reply.cut_after = c.size() / 3;
             return reply;
         },
         "failed", "stream_interrupted",
         [](const std::string& c) { return c.substr(0, c.size() / 3); }, false, one_plain},
        {"one_byte_short", none,
         [](const std::string& c, const HubRequest&, int) {
             return hub_reply(200, {}, c.substr(0, c.size() - 1));
         },
         "failed", "received_size_incomplete",
         [](const std::string& c) { return c.substr(0, c.size() - 1); }, false, one_plain},
        {"not_found", none,
         [](const std::string&, const HubRequest&, int) { return hub_reply(404, {}, "absent"); },
         "failed", "source_http_status", none, false, one_plain},
        {"redirect_to_cdn", none, redirect("cdn.hubshort.test", "/blob"), "completed", nullptr,
         none, true, one_plain},
        {"redirect_below_storage_bridge", none, redirect("cas.bridge.hubshort.test", "/blob"),
         "completed", nullptr, none, true, one_plain},
        {"redirect_untrusted", none, redirect("evil.test", "/blob"), "failed", "source_http_status",
         none, false, one_plain},
        {"redirect_untrusted_on_resume", half, redirect("evil.test", "/blob"), "failed",
         "resume_rejected", half, false, one_resume},
        {"redirect_plain_http", none,
         [](const std::string&, const HubRequest&, int port) {
             return hub_reply(302,
                              {{"Location", "http://hub.test:" + std::to_string(port) + "/blob"}});
         },
         "failed", "source_http_status", none, false, one_plain},
        {"four_redirects_followed", none, redirect("hub.test", "/hop2"), "completed", nullptr, none,
         true, one_plain},
        {"fifth_redirect_stopped", none, redirect("hub.test", "/hop1"), "failed",
         "source_http_status", none, false, one_plain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh_run();
        const std::string content = content_;
        const int port = hub_.port();
        hub_.on("/file", [&](const HubRequest& r) { return row.file(content, r, port); });
        hub_.on("/blob", [&](const HubRequest& r) { return test::serve_file(content, r); });
        // A chain from /hop1 to /hop5: four redirects from /hop1, five from /file.
        for (int i = 1; i <= 4; ++i) {
            hub_.on("/hop" + std::to_string(i), [i, port](const HubRequest&) {
                return hub_reply(302, {{"Location", "https://hub.test:" + std::to_string(port) +
                                                        "/hop" + std::to_string(i + 1)}});
            });
        }
        hub_.on("/hop5", [&](const HubRequest& r) { return test::serve_file(content, r); });
        const std::size_t before = hub_.requests().size();
        if (auto partial = row.partial(content))
            write_partial(*partial);

        const json run = transfer();

        EXPECT_EQ(run["status"], row.status);
        EXPECT_EQ(run["failure_class"], row.failure_class ? json(row.failure_class) : json());
        EXPECT_EQ(run["completed_at_ms"], 1234);
        const auto partial_after = row.partial_after(content);
        EXPECT_EQ(fingerprint(file_text(job_.partial_path)), fingerprint(partial_after));
        EXPECT_EQ(run["evidence"]["partial_file_preserved"], partial_after.has_value());
        EXPECT_EQ(fingerprint(file_text(job_.final_path)),
                  fingerprint(row.final_present ? std::optional(content) : std::nullopt));
        const bool completed = std::string(row.status) == "completed";
        EXPECT_EQ(run["integrity"]["sha256_verified"], completed);
        EXPECT_EQ(run["integrity"]["observed_sha256"], completed ? json(model_.sha256) : json());
        if (completed) {
            EXPECT_EQ(run["progress"]["bytes_downloaded"], content.size());
            EXPECT_EQ(run["progress"]["percent_tenths"], 1000);
            EXPECT_EQ(run["headline"], "Modèle installé et vérifié");
        }
        std::vector<std::optional<std::string>> ranges;
        std::vector<std::string> hosts;
        const auto seen = hub_.requests();
        for (std::size_t i = before; i < seen.size(); ++i) {
            hosts.push_back(seen[i].host.substr(0, seen[i].host.find(':')));
            if (seen[i].path == "/file")
                ranges.push_back(seen[i].header("range"));
        }
        EXPECT_EQ(ranges, row.ranges(content.size()));
        EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "evil.test"), 0);
        if (std::string(row.name) == "one_byte_short") {
            EXPECT_EQ(run["progress"]["bytes_downloaded"], content.size() - 1);
        }
    }
}

TEST_F(ModelTransfer, SourcesRefusedBeforeAnyConnection) {
    const std::string port = std::to_string(hub_.port());
    struct Case {
        std::string url;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"http://hub.test:" + port + "/file", "source_untrusted"},
        {"https://user@hub.test:" + port + "/file", "source_untrusted"},
        {"https://user:secret@hub.test:" + port + "/file", "source_untrusted"},
        {"https://evil.test:" + port + "/file", "source_untrusted"},
        {"https://127.0.0.1:" + port + "/file", "source_untrusted"},
        {"hub.test/file", "source_url_invalid"},
    };
    hub_.on("/file", [&](const HubRequest& r) { return test::serve_file(content_, r); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fresh_run();
        model_.download_url = c.url;
        const json run = transfer();
        EXPECT_EQ(run["status"], "failed");
        EXPECT_EQ(run["failure_class"], c.code);
        // The run went through "downloading" first: the texts are the failure's.
        EXPECT_EQ(run["headline"], "Installation du modèle interrompue");
        EXPECT_EQ(run["summary"], transfer_failure(c.code).message);
    }
    EXPECT_TRUE(hub_.requests().empty());

    fresh_run();
    const std::string closed = std::to_string(test::unused_loopback_port());
    model_.download_url = "https://hub.test:" + closed + "/f";
    env_.resolve.push_back("hub.test:" + closed + ":127.0.0.1");
    EXPECT_EQ(transfer()["failure_class"], "source_unreachable");
}

TEST_F(ModelTransfer, SendsOnlyTheUserAgentAndIgnoresDeadProxies) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, dead.c_str(), 1);
    }
    hub_.on("/file", [&](const HubRequest& r) { return test::serve_file(content_, r); });
    const json run = transfer();
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    EXPECT_EQ(run["status"], "completed");
    const auto requests = hub_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), std::string(kModelDownloadUserAgent));
    EXPECT_FALSE(requests[0].header("authorization"));
    EXPECT_FALSE(requests[0].header("cookie"));
    EXPECT_FALSE(requests[0].header("range"));
}

TEST_F(ModelTransfer, BodyPastTheSizeNeverReachesTheDisk) {
    std::uint64_t largest = 0;
    hub_.on("/file", [&](const HubRequest&) {
        HubReply reply = hub_reply(200, {}, content_ + std::string(300000, 'z'));
        reply.announce_length = false; // no length to refuse up front
        reply.before_chunk = [&](std::size_t) {
            std::error_code ec;
            const auto size = fs::file_size(job_.partial_path, ec);
            if (!ec)
                largest = std::max<std::uint64_t>(largest, size);
        };
        return reply;
    });
    const json run = transfer();
    EXPECT_EQ(run["failure_class"], "received_size_too_large");
    EXPECT_EQ(run["evidence"]["partial_file_preserved"], false);
    EXPECT_FALSE(fs::exists(job_.partial_path));
    EXPECT_LE(largest, content_.size());
    EXPECT_GT(largest, 0u);
}

// Waits until the partial holds `bytes`, the state a hook needs before it
// acts (a minute at most: the test then fails on what it finds).
void wait_for_size(const fs::path& path, std::uint64_t bytes) {
    for (int i = 0; i < 30000; ++i) {
        std::error_code ec;
        if (fs::file_size(path, ec) == bytes && !ec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(ModelTransfer, CancelMidStreamKeepsWhatWasWritten) {
    constexpr std::size_t chunk = 64 * 1024;
    hub_.on("/file", [&](const HubRequest&) {
        HubReply reply = hub_reply(200, {}, content_);
        reply.chunk_bytes = chunk;
        reply.before_chunk = [&](std::size_t sent) {
            if (sent != chunk)
                return;
            // The first chunk is on disk; the second arrives after the flag.
            wait_for_size(job_.partial_path, chunk);
            cancel_->store(true);
        };
        return reply;
    });
    register_run();
    const json run = transfer();
    expect_stopped_with(run, chunk);
}

// The complete partial is synced once, before it is verified and takes its
// final name; a sync that fails leaves no final file.
TEST_F(ModelTransfer, OneSyncOfTheCompletePartialBeforeTheRename) {
    hub_.on("/file", [&](const HubRequest& r) { return test::serve_file(content_, r); });
    for (const bool sync_works : {true, false}) {
        SCOPED_TRACE(sync_works);
        fresh_run();
        struct Seen {
            std::uint64_t partial_bytes;
            bool final_present;
        };
        std::vector<Seen> syncs;
        env_.sync_partial = [&](const UniqueFd& fd) -> IoResult<void> {
            syncs.push_back({*file_size(fd), fs::exists(job_.final_path)});
            if (!sync_works)
                return fail_errno(EIO);
            return sync_file_data(fd);
        };
        const json run = transfer();
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_EQ(syncs[0].partial_bytes, content_.size());
        EXPECT_FALSE(syncs[0].final_present);
        if (sync_works) {
            EXPECT_EQ(run["status"], "completed");
            EXPECT_EQ(fingerprint(file_text(job_.final_path)), fingerprint(content_));
        } else {
            EXPECT_EQ(run["status"], "failed");
            EXPECT_EQ(run["failure_class"], "partial_sync_failed");
            EXPECT_FALSE(fs::exists(job_.final_path));
        }
    }
}

// A hub that stops sending after its first chunk and holds the connection
// open: the stop must not wait for a block that does not come. The stall
// outlasts the transfer's end only if the stop lands while nothing arrives.
TEST_F(ModelTransfer, StopLandsWhileTheHubStalls) {
    constexpr std::size_t chunk = 64 * 1024;
    std::mutex mutex;
    std::condition_variable changed;
    bool stall_over = false;
    bool stalling = false;
    bool stall_expired = false;
    hub_.on("/file", [&](const HubRequest&) {
        HubReply reply = hub_reply(200, {}, content_);
        reply.chunk_bytes = chunk;
        reply.before_chunk = [&](std::size_t sent) {
            if (sent != chunk)
                return;
            std::unique_lock lock(mutex);
            stalling = true;
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return stall_over; }))
                stall_expired = true;
        };
        return reply;
    });
    register_run();
    std::thread stopper([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stalling; });
        lock.unlock();
        wait_for_size(job_.partial_path, chunk);
        cancel_->store(true);
    });
    const json run = transfer();
    bool ended_during_stall = false;
    {
        std::lock_guard lock(mutex);
        ended_during_stall = !stall_expired;
        stall_over = true;
    }
    changed.notify_all();
    stopper.join();
    EXPECT_TRUE(ended_during_stall);
    expect_stopped_with(run, chunk);
}

TEST_F(ModelTransfer, CancelBeforeTheStartMakesNoRequest) {
    hub_.on("/file", [&](const HubRequest& r) { return test::serve_file(content_, r); });
    for (const bool with_partial : {false, true}) {
        SCOPED_TRACE(with_partial);
        fresh_run();
        if (with_partial)
            write_partial("abc");
        register_run();
        cancel_->store(true);
        const json run = transfer();
        EXPECT_EQ(run["status"], "cancelled");
        EXPECT_EQ(run["headline"], "Téléchargement arrêté");
        EXPECT_EQ(run["summary"], with_partial
                                      ? "Le fichier partiel géré par Kelvanor est conservé "
                                        "pour une reprise ultérieure."
                                      : "Aucun fichier final n'a été créé.");
        EXPECT_EQ(run["evidence"]["partial_file_preserved"], with_partial);
        EXPECT_EQ(file_text(job_.partial_path),
                  with_partial ? std::optional<std::string>("abc") : std::nullopt);
    }
    EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ModelTransfer, FinalFileAppearingIsNeverTouched) {
    hub_.on("/file", [&](const HubRequest&) {
        HubReply reply = hub_reply(200, {}, content_);
        reply.before_chunk = [&](std::size_t sent) {
            if (sent == 64 * 1024)
                test::write_text_file(job_.final_path, "someone else's");
        };
        return reply;
    });
    const json run = transfer();
    EXPECT_EQ(run["failure_class"], "target_appeared");
    EXPECT_EQ(run["summary"], "Un fichier final est apparu pendant la vérification ; aucun "
                              "écrasement n'a été tenté.");
    EXPECT_EQ(file_text(job_.final_path), "someone else's");
    EXPECT_EQ(fingerprint(file_text(job_.partial_path)), fingerprint(content_));
    EXPECT_EQ(run["evidence"]["partial_file_preserved"], true);

    // Present before the start: refused before any request, with the other text.
    fresh_run();
    test::write_text_file(job_.final_path, "already");
    const std::size_t before = hub_.requests().size();
    const json early = transfer();
    EXPECT_EQ(early["failure_class"], "target_appeared");
    EXPECT_EQ(early["summary"], transfer_failure("target_appeared").message);
    EXPECT_EQ(hub_.requests().size(), before);
    EXPECT_EQ(file_text(job_.final_path), "already");
}

// What the page reads while a resume streams: its offset before the first
// block, and a restart from byte 0 once the source ignored the range.
TEST_F(ModelTransfer, ResumeAndRestartAsThePageSeesThem) {
    use_content(random_bytes(2 * 1024 * 1024, 13));
    write_partial(content_.substr(0, content_.size() / 2));
    json before_first_block;
    hub_.on("/file", [&](const HubRequest& r) {
        HubReply reply = test::serve_file(content_, r);
        reply.before_chunk = [&](std::size_t sent) {
            if (sent == 0)
                before_first_block = *state_->get(std::nullopt);
        };
        return reply;
    });
    EXPECT_EQ(transfer()["status"], "completed");
    EXPECT_EQ(before_first_block["status"], "downloading");
    EXPECT_EQ(before_first_block["headline"], "Reprise du téléchargement");
    EXPECT_EQ(before_first_block["progress"]["resumed_from_bytes"], content_.size() / 2);
    EXPECT_EQ(before_first_block["progress"]["percent_tenths"], 500);
    EXPECT_EQ(before_first_block["evidence"]["partial_file_preserved"], true);

    fresh_run();
    write_partial(content_.substr(0, content_.size() / 2));
    json restarted;
    hub_.on("/file", [&](const HubRequest&) {
        HubReply reply = hub_reply(200, {}, content_);
        reply.before_chunk = [&](std::size_t sent) {
            if (sent != 64 * 1024)
                return;
            // The first block of the full stream replaced the kept half.
            wait_for_size(job_.partial_path, sent);
            restarted = *state_->get(std::nullopt);
        };
        return reply;
    });
    EXPECT_EQ(transfer()["status"], "completed");
    EXPECT_EQ(restarted["headline"], "Téléchargement repris depuis le début");
    EXPECT_EQ(restarted["progress"]["resumed_from_bytes"], 0);
    EXPECT_EQ(restarted["evidence"]["partial_file_preserved"], false);
}

// The clock seam is asked once as the stream starts and once after each
// block; reading the record there shows every publication made so far.
TEST_F(ModelTransfer, ProgressIsPublishedEvery8MiBOr250ms) {
    use_content(random_bytes(20 * 1024 * 1024 + 5, 11));
    hub_.on("/file", [&](const HubRequest& r) { return test::serve_file(content_, r); });
    std::vector<std::uint64_t> seen;
    const auto frozen = std::chrono::steady_clock::now();
    env_.monotonic_now = [&] {
        seen.push_back(state_->get(std::nullopt)->at("progress").at("bytes_downloaded"));
        return frozen;
    };
    const json fast = transfer();
    EXPECT_EQ(fast["status"], "completed");
    // A frozen clock: only the 8 MiB steps publish during the stream.
    std::set<std::uint64_t> published(seen.begin(), seen.end());
    published.erase(0);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_GE(*published.begin(), 8u * 1024 * 1024);
    EXPECT_GE(*published.rbegin(), *published.begin() + 8u * 1024 * 1024);

    // A clock that moves 300 ms a call: every block publishes.
    fresh_run();
    use_content(random_bytes(2 * 1024 * 1024, 12));
    seen.clear();
    auto now = frozen;
    env_.monotonic_now = [&] {
        seen.push_back(state_->get(std::nullopt)->at("progress").at("bytes_downloaded"));
        now += std::chrono::milliseconds(300);
        return now;
    };
    const json slow = transfer();
    EXPECT_EQ(slow["status"], "completed");
    ASSERT_GE(seen.size(), 3u);
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << i;
}

} // namespace
} // namespace kelvanor
