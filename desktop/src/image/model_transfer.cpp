#include "image/model_transfer.hpp"

#include "core/clock.hpp"
#include "image/model_download_client.hpp"
#include "image/model_transfer_digest.hpp"
#include "image/model_transfer_failure.hpp"
#include "image/model_transfer_record.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kProgressBytes = 8388608; // 8 MiB
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// Written data is handed to the kernel's writeback in stretches of this size
// while the stream goes on, so the one sync at the end waits for little.
constexpr std::uint64_t kWritebackBytes = 16 * 1024 * 1024;

enum class Ending { completed, cancelled };

std::unexpected<TransferFailure> state_lost() {
    return fail_transfer("state_unavailable");
}

// An announced body length; a value too long for 64 bits is larger than any
// catalog size.
std::optional<std::uint64_t> announced_length(const std::optional<std::string>& value) {
    if (!value || value->empty())
        return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return length;
}

class Transfer {
  public:
    Transfer(ImageModelLibraryState& state, const std::string& run_id, const ModelDownloadJob& job,
             const std::atomic<bool>& cancel, const ModelTransferEnv& env)
        : job_(job), size_(job.model.size_bytes), cancel_(cancel), env_(env),
          record_(state, run_id, env.wall_ms) {}

    void run() {
        auto ended = steps();
        if (ended)
            return;
        const TransferFailure& failure = ended.error();
        // Everything the stream held (descriptor, hashing thread) is gone by
        // now, so a discarded partial is really removed.
        if (failure.discard_partial)
            (void)remove_file(job_.partial_path);
        // When even this fails, the run was replaced or the state broke: the
        // outcome has nowhere to go.
        (void)record_.failed(failure, job_.partial_path);
    }

  private:
    // The stream of one request: what the head decided and what the body
    // brought. Dropped before a failed run is recorded.
    struct Stream {
        std::uint64_t offset = 0;
        std::uint64_t received = 0;
        Clock::time_point last_publish_at;
        std::uint64_t last_publish_bytes = 0;
        std::uint64_t writeback_from = 0; // written but not yet handed to writeback
        UniqueFd partial;
        std::optional<StreamingDigest> digest;
        std::optional<TransferFailure> failure; // set by a callback that stopped the stream
        bool head_accepted = false;
        bool cancelled = false;
    };

    bool cancel_raised() const { return cancel_.load(); }

    TransferResult<Ending> cancelled(bool partial_kept) {
        if (!record_.cancelled(partial_kept))
            return state_lost();
        return Ending::cancelled;
    }

    TransferResult<Ending> steps() {
        const fs::path& partial = job_.partial_path;
        if (auto ready = ensure_checkpoints_destination(job_.final_path); !ready)
            return std::unexpected(TransferFailure{ready.error().code, ready.error().message});
        if (name_in_use(job_.final_path))
            return fail_transfer("target_appeared");
        if (cancel_raised())
            return cancelled(name_in_use(partial));
        auto inspected = inspect_partial_file(partial);
        if (!inspected)
            return std::unexpected(
                TransferFailure{inspected.error().code, inspected.error().message});
        const std::uint64_t offset = *inspected;
        if (offset > size_)
            return fail_transfer("partial_size_invalid");
        if (offset == size_)
            return verify_and_install(nullptr);
        if (!record_.downloading(offset, size_))
            return state_lost();
        const std::string& url = job_.model.download_url;
        if (!parse_url(url))
            return fail_transfer("source_url_invalid");
        if (!is_trusted_model_source(url, env_.trusted_hosts))
            return fail_transfer("source_untrusted");
        auto request = model_download_client(url, env_.trusted_hosts, env_.resolve);
        if (!request)
            return fail_transfer("https_client_unavailable");
        Stream stream;
        stream.offset = offset;
        if (offset > 0)
            request->headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
        request->on_head = [&](const HttpResponse& head) { return accept_head(stream, head); };
        request->on_body = [&](std::string_view block) { return take_block(stream, block); };
        // A hub that stopped sending brings no block to see the flag at: the
        // client asks about once a second meanwhile, so a stop lands then.
        request->keep_going = [&] {
            if (!cancel_raised())
                return true;
            stream.cancelled = true;
            return false;
        };
        const HttpResult answer = http_send(*request);
        if (stream.failure)
            return std::unexpected(std::move(*stream.failure));
        if (stream.cancelled)
            return stop_stream(stream);
        if (!stream.head_accepted)
            return fail_transfer("source_unreachable");
        if (!answer) {
            // The error is the item that arrived: a raised flag is seen first.
            if (cancel_raised())
                return stop_stream(stream);
            return fail_transfer("stream_interrupted");
        }
        return finish_stream(stream);
    }

    // The status, the announced size and the partial are settled from the
    // head, before the first block: no body is written for a refused answer.
    bool accept_head(Stream& stream, const HttpResponse& head) {
        auto judged = judge_head(stream, head);
        if (!judged) {
            stream.failure = std::move(judged.error());
            return false;
        }
        stream.head_accepted = true;
        return true;
    }

    TransferResult<void> judge_head(Stream& stream, const HttpResponse& head) {
        if (stream.offset == 0) {
            if (head.status != 200)
                return fail_transfer("source_http_status");
        } else if (head.status == 206) {
            TRY(check_content_range(head.header("Content-Range"), stream.offset, size_));
        } else if (head.status == 200) {
            stream.offset = 0;
            if (!record_.restarted())
                return state_lost();
        } else {
            return fail_transfer("resume_rejected");
        }
        const auto length = announced_length(head.header("Content-Length"));
        if (length && *length > size_ - stream.offset)
            return fail_transfer("declared_size_too_large");
        auto partial = open_regular_file(
            job_.partial_path, stream.offset > 0 ? FileAccess::append : FileAccess::write_fresh);
        if (!partial)
            return fail_transfer("partial_open_failed");
        stream.partial = std::move(*partial);
        // A restart from byte 0 hashes nothing from disk: the digest starts
        // afresh with the stream.
        stream.digest.emplace(stream.partial, stream.offset);
        stream.received = stream.offset;
        stream.writeback_from = stream.offset;
        stream.last_publish_at = env_.monotonic_now();
        stream.last_publish_bytes = stream.received;
        return {};
    }

    // One round of the stream loop, for a block that arrived.
    bool take_block(Stream& stream, std::string_view block) {
        if (cancel_raised()) {
            stream.cancelled = true; // the block in hand is not written
            return false;
        }
        if (block.empty())
            return true;
        const std::uint64_t next =
            block.size() > std::numeric_limits<std::uint64_t>::max() - stream.received
                ? std::numeric_limits<std::uint64_t>::max()
                : stream.received + block.size();
        if (next > size_) {
            stream.failure = transfer_failure("received_size_too_large");
            return false;
        }
        if (!write_all(stream.partial, block)) {
            stream.failure = transfer_failure("partial_write_failed");
            return false;
        }
        stream.digest->wrote(block.size());
        stream.received = next;
        if (stream.received - stream.writeback_from >= kWritebackBytes) {
            start_writeback(stream.partial, stream.writeback_from,
                            stream.received - stream.writeback_from);
            stream.writeback_from = stream.received;
        }
        const Clock::time_point now = env_.monotonic_now();
        if (now - stream.last_publish_at >= kProgressInterval ||
            stream.received - stream.last_publish_bytes >= kProgressBytes) {
            if (!record_.progress(stream.received, size_)) {
                stream.failure = transfer_failure("state_unavailable");
                return false;
            }
            stream.last_publish_at = now;
            stream.last_publish_bytes = stream.received;
        }
        return true;
    }

    // A cancel seen during the stream: the partial keeps what was written,
    // and the run records exactly that many bytes (progress is published
    // only now and then). Writes go straight to the kernel, so there is
    // nothing to flush; a close error is ignored like a flush error would be.
    // A stop before the head leaves the partial as it was found.
    TransferResult<Ending> stop_stream(Stream& stream) {
        stream.digest.reset();
        (void)stream.partial.close();
        if (!stream.head_accepted)
            return cancelled(name_in_use(job_.partial_path));
        if (!record_.progress(stream.received, size_))
            return state_lost();
        return cancelled(true);
    }

    TransferResult<Ending> finish_stream(Stream& stream) {
        // Each block went to the kernel as it was written, so the flush of a
        // buffered writer has nothing to do here. One sync of the data (and
        // the size) is all the partial needs: it is checked whole before it
        // takes its final name, so its times need not reach storage. The
        // close reports a late write error, which fails the finalisation like
        // a flush would.
        if (!env_.sync_partial(stream.partial))
            return fail_transfer("partial_sync_failed");
        if (!stream.partial.close())
            return fail_transfer("partial_flush_failed");
        if (!record_.progress(stream.received, size_))
            return state_lost();
        if (stream.received != size_)
            return fail_transfer("received_size_incomplete");
        return verify_and_install(&stream);
    }

    // Entered with exactly S bytes in the partial: hashed in-line by the
    // stream, or (a complete partial found at the start) read whole.
    TransferResult<Ending> verify_and_install(Stream* stream) {
        if (!record_.verifying(size_))
            return state_lost();
        if (cancel_raised())
            return cancelled(true);
        const std::string digest = TRY(computed_digest(stream));
        if (digest != job_.model.sha256)
            return fail_transfer("sha256_mismatch");
        if (cancel_raised())
            return cancelled(true);
        if (name_in_use(job_.final_path))
            return std::unexpected(target_appeared_at_verification());
        if (!rename_no_replace(job_.partial_path, job_.final_path))
            return fail_transfer("atomic_rename_failed");
        if (!record_.completed(digest))
            return state_lost();
        return Ending::completed;
    }

    TransferResult<std::string> computed_digest(Stream* stream) {
        if (stream) {
            auto digest = stream->digest->finish();
            if (!digest)
                return fail_transfer(digest.error() == DigestFailure::read_failed
                                         ? "hash_read_failed"
                                         : "hash_worker_interrupted");
            return *digest;
        }
        // The partial was checked not to be a link; one swapped in since is
        // not followed.
        auto digest = sha256_file(job_.partial_path, FinalLink::refuse);
        if (!digest)
            return fail_transfer("hash_read_failed");
        return *digest;
    }

    const ModelDownloadJob& job_;
    const std::uint64_t size_;
    const std::atomic<bool>& cancel_;
    const ModelTransferEnv& env_;
    ModelTransferRecord record_;
};

} // namespace

ModelTransferEnv ModelTransferEnv::product() {
    return {TrustedModelHosts::product(), {}, now_ms, [] { return Clock::now(); }, sync_file_data};
}

void download_catalog_model(ImageModelLibraryState& state, const std::string& run_id,
                            const ModelDownloadJob& job, const std::atomic<bool>& cancel,
                            const ModelTransferEnv& env) {
    Transfer(state, run_id, job, cancel, env).run();
}

void spawn_catalog_model_download(BlockingPool& pool, std::shared_ptr<ImageModelLibraryState> state,
                                  std::string run_id, ModelDownloadJob job,
                                  std::shared_ptr<std::atomic<bool>> cancel, ModelTransferEnv env) {
    pool.submit([state = std::move(state), run_id = std::move(run_id), job = std::move(job),
                 cancel = std::move(cancel), env = std::move(env)] {
        download_catalog_model(*state, run_id, job, *cancel, env);
    });
}

} // namespace kelvanor
