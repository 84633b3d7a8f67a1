/*
 * One handler serves GET and POST on any path: under the mutex it records the request and picks
 * the scripted reply, then waits out the delay and sends the body in one of three ways. Tests
 * script replies and read requests from their own thread while httplib runs the handler on others,
 * so both sides go through the same mutex. The two functions at the end build JSON bodies to
 * script.
 */
#include "fakes/fake_comfyui.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace kelvanor::test {

FakeComfyUI::FakeComfyUI() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        ComfyReply reply(404, R"({"error":"not scripted"})");
        {
            // The lock ends before the delay and the sending, so a slow reply doesn't block
            // script(), requests() or other handlers. That is why the reply is copied out of the
            // queue.
            std::lock_guard lock(mutex_);
            ComfyRequest seen{req.method, req.path, {}, req.body};
            for (const auto& [name, value] : req.headers)
                seen.headers.emplace(name, value);
            requests_.push_back(std::move(seen));
            if (auto it = replies_.find({req.method, req.path});
                it != replies_.end() && !it->second.empty()) {
                reply = it->second.front();
                // The last reply stays in the queue and repeats: with A and B scripted, three
                // requests get A, B, B.
                if (it->second.size() > 1)
                    it->second.pop_front();
            }
        }
        server_.wait_or_stop(reply.delay);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        // httplib calls the content providers after this handler has returned, so the body is
        // shared with them instead of living on the handler's stack.
        auto body = std::make_shared<std::string>(std::move(reply.body));
        if (reply.chunked) {
            res.set_chunked_content_provider(
                reply.content_type,
                [body, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    // A body of 10000 bytes goes out as 4096, 4096 and 1808; the next call finds
                    // nothing left and ends the stream. An empty body ends at the first call.
                    if (sent >= body->size()) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(4096, body->size() - sent);
                    sink.write(body->data() + sent, n);
                    sent += n;
                    return true;
                });
        } else if (reply.declared_length) {
            res.set_content_provider(
                *reply.declared_length, reply.content_type,
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // With 10 bytes declared and a body of 4, the first call writes 4 and the
                    // next, at offset 4, returns false. That aborts the transfer, and the client
                    // sees fewer bytes than the header announced.
                    if (offset >= body->size())
                        return false;
                    sink.write(body->data() + offset, std::min(length, body->size() - offset));
                    return true;
                });
        } else {
            res.set_content(*body, reply.content_type.c_str());
        }
    };
    server_.routes().Get(".*", handler);
    server_.routes().Post(".*", handler);
    server_.start();
}

FakeComfyUI::~FakeComfyUI() = default;

void FakeComfyUI::script(const std::string& method, const std::string& path, ComfyReply reply) {
    script_sequence(method, path, {std::move(reply)});
}

void FakeComfyUI::script_sequence(const std::string& method, const std::string& path,
                                  std::vector<ComfyReply> replies) {
    std::lock_guard lock(mutex_);
    // An empty sequence leaves an empty queue, which the handler treats as unscripted, so the path
    // answers 404 again.
    replies_[{method, path}] = std::deque<ComfyReply>(replies.begin(), replies.end());
}

std::vector<ComfyRequest> FakeComfyUI::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string comfy_system_stats_body() {
    return R"({"system":{"os":"posix","ram_total":67000000000,"comfyui_version":"0.3.50",)"
           R"("python_version":"3.12.7 (main, Oct  1 2024) [GCC 13]","pytorch_version":"2.7.1+cu128",)"
           R"("embedded_python":false,"argv":["main.py","--listen","--secret-token"]},)"
           R"("devices":[{"name":"cuda:0 NVIDIA GeForce RTX 4080 SUPER : cudaMallocAsync","type":"cuda",)"
           R"("index":0,"vram_total":17171480576,"vram_free":14900000000,)"
           R"("torch_vram_total":15000000000,"torch_vram_free":14000000000}]})";
}

std::string comfy_history_error_body(const std::string& prompt_id, const std::string& node_type,
                                     const std::string& exception_type) {
    // nlohmann::json turns a braced list into an object if its elements are all pairs that start
    // with a string, otherwise into an array. So `executed` becomes an array of four ids and
    // `current_inputs` an object whose "seed" holds a one-element array.
    const nlohmann::json error = {
        {"prompt_id", prompt_id},
        {"node_id", "3"},
        {"node_type", node_type},
        {"executed", {"4", "5", "6", "7"}},
        {"exception_message", "Allocation on device 0 failed for a photo of a red fox in "
                              "/home/ada/ComfyUI/models/checkpoints/sd15.safetensors"},
        {"exception_type", exception_type},
        {"traceback", {"  File \"/home/ada/ComfyUI/execution.py\", line 323, in execute\n"}},
        {"current_inputs", {{"seed", {4242424242}}}},
        {"current_outputs", nlohmann::json::object()},
        {"timestamp", 1765000000000},
    };
    // Each message is a [type, data] pair: built as arrays, since a braced
    // pair starting with a string would make an object.
    using nlohmann::json;
    const json messages = json::array({
        json::array({"execution_start", {{"prompt_id", prompt_id}, {"timestamp", 1764999999000}}}),
        json::array(
            {"execution_cached",
             {{"nodes", json::array()}, {"prompt_id", prompt_id}, {"timestamp", 1764999999001}}}),
        json::array({"execution_error", error}),
    });
    const nlohmann::json entry = {
        {"outputs", nlohmann::json::object()},
        {"status", {{"status_str", "error"}, {"completed", false}, {"messages", messages}}},
        {"meta", nlohmann::json::object()},
    };
    // The double braces make an object with the prompt id as its key; single braces would give a
    // two-element array.
    return nlohmann::json{{prompt_id, entry}}.dump();
}

} // namespace kelvanor::test
