#include "core/stored_json.hpp"

#include "core/json_text_sink.hpp"

namespace kelvanor {
namespace {

// The library's own text of one value, for what this writer leaves to it.
std::string library_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

class StoredWriter {
  public:
    explicit StoredWriter(JsonTextSink& out) : out_(out) {}

    void value(const json& value, std::size_t depth) {
        if (write_json_plain_scalar(value, out_))
            return;
        switch (value.type()) {
        case json::value_t::number_float:
            // The library's float form ("1e-07", "1.0") is rare in state
            // files and left to it.
            out_.put(library_text(value));
            break;
        case json::value_t::string:
            string(*value.get_ptr<const json::string_t*>());
            break;
        case json::value_t::array:
            array(*value.get_ptr<const json::array_t*>(), depth);
            break;
        case json::value_t::object:
            object(*value.get_ptr<const json::object_t*>(), depth);
            break;
        case json::value_t::binary:
        case json::value_t::discarded:
            // Never read from text; laid out by the library, indents and all.
            exotic_ = true;
            break;
        default: // the plain scalars, written above
            break;
        }
    }

    bool exotic() const { return exotic_; }

  private:
    void indent(std::size_t depth) {
        const std::size_t n = 2 * depth;
        char* at = out_.room(n);
        std::memset(at, ' ', n);
        out_.commit(at + n);
    }

    // ASCII needs no decoding; a string with any other byte is checked and
    // written by the library, which refuses what is not UTF-8.
    void string(const std::string& s) {
        const bool ascii = std::all_of(s.begin(), s.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            write_json_string(s, out_);
        else
            out_.put(library_text(json(s)));
    }

    void array(const json::array_t& elements, std::size_t depth) {
        if (elements.empty()) {
            out_.put("[]");
            return;
        }
        out_.put("[\n");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i != 0)
                out_.put(",\n");
            indent(depth + 1);
            value(elements[i], depth + 1);
        }
        out_.put('\n');
        indent(depth);
        out_.put(']');
    }

    void object(const json::object_t& members, std::size_t depth) {
        if (members.empty()) {
            out_.put("{}");
            return;
        }
        out_.put("{\n");
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first)
                out_.put(",\n");
            first = false;
            indent(depth + 1);
            string(key);
            out_.put(": ");
            value(member, depth + 1);
        }
        out_.put('\n');
        indent(depth);
        out_.put('}');
    }

    JsonTextSink& out_;
    bool exotic_ = false;
};

} // namespace

Result<std::string> stored_json_text(const json& value) {
    try {
        std::string text;
        JsonTextSink sink(text);
        StoredWriter writer(sink);
        writer.value(value, 0);
        sink.finish();
        if (writer.exotic())
            return value.dump(2, ' ', false, json::error_handler_t::strict);
        return text;
    } catch (const json::exception& e) {
        return fail(std::string(e.what()));
    }
}

} // namespace kelvanor
