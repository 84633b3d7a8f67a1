/*
 * Parses one JSON text into a json tree by running nlohmann's SAX parser over a counting iterator
 * and a handler that builds the tree itself. The iterator stores how far it has read in a variable
 * of parse_json_strict, which the handler reads through a pointer when it must name a position. A
 * handler method that returns false stops the parse after leaving its message in error_, and
 * parse_json_strict turns that message into a failed Result. parse_json_saying runs the same parse
 * and rewords only the failure.
 */
#include "core/json_reader.hpp"

#include "core/quoted_text.hpp"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// Walks the text for nlohmann's lexer while recording how far it has read, so
// a fault the SAX handler finds itself (a repeated key, too much nesting) can
// still name its line and column.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Only an increment writes through consumed, so building the end iterator, which shares the
    // pointer, does not move the recorded position.
    CountingIterator(const char* at, const char** consumed) : at_(at), consumed_(consumed) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        *consumed_ = at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_;
    const char** consumed_;
};

// Builds the document like nlohmann's own DOM handler, refusing what the
// library would accept silently.
class StrictHandler {
  public:
    StrictHandler(std::string_view text, const char** consumed)
        : text_(text), consumed_(consumed) {}

    bool null() { return add(json(nullptr)); }
    bool boolean(bool v) { return add(json(v)); }
    bool number_integer(json::number_integer_t v) { return add(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return add(json(v)); }
    bool string(std::string& v) { return add(json(std::move(v))); }
    bool binary(json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        json& object = *stack_.back();
        // Has to run before operator[], which would create the key and make a new name look
        // repeated.
        if (object.contains(k))
            return refuse("duplicate field `" + quoted_input(k) + "`");
        // The key gets a null value now, and the next value event overwrites it through this
        // pointer. Nested keys may reuse member_, since an opened container is already on stack_
        // by then.
        member_ = &object[k];
        return true;
    }

    bool parse_error(std::size_t, const std::string& last_token, const json::exception& e) {
        // 406 is a number beyond the range of a double (1e400): nlohmann
        // reports it through here instead of storing an infinity.
        if (e.id == 406)
            return refuse("number out of range");
        // "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error ...; last read: '<token>'; expected ...". The token can
        // be a whole megabyte string, or a secret: it never goes into a text.
        std::string what = e.what();
        // Cutting at the first ": " leaves "syntax error ..."; the library's own position goes
        // with the prefix, as refuse adds one in this reader's form.
        const auto colon = what.find(": ");
        if (colon != std::string::npos)
            what.erase(0, colon + 2);
        const std::string echo = "; last read: '" + last_token + "'";
        if (const auto at = what.find(echo); at != std::string::npos)
            what.erase(at, echo.size());
        return refuse(what);
    }

    json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

  private:
    bool add(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        json& parent = *stack_.back();
        if (parent.is_array())
            parent.push_back(std::move(value));
        else
            *member_ = std::move(value);
        return true;
    }

    bool open(json empty) {
        // Checked before the push: with 127 containers open the 128th still fits, with 128 open
        // the next is refused. Scalars do not count.
        if (stack_.size() >= kMaxJsonDepth)
            return refuse("recursion limit exceeded");
        json* slot = nullptr;
        if (stack_.empty()) {
            root_ = std::move(empty);
            slot = &root_;
        } else if (json& parent = *stack_.back(); parent.is_array()) {
            parent.push_back(std::move(empty));
            slot = &parent.back();
        } else {
            *member_ = std::move(empty);
            slot = member_;
        }
        // Points into the parent's storage. A later push_back on that parent may move its
        // elements, but it can only come after this container has closed and its pointer is gone.
        stack_.push_back(slot);
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    bool refuse(const std::string& what) {
        const std::size_t consumed = static_cast<std::size_t>(*consumed_ - text_.data());
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < consumed; ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        error_ = what + " at line " + std::to_string(line) + " column " +
                 std::to_string(consumed - line_start);
        return false;
    }

    std::string_view text_;
    const char** consumed_;
    json root_;
    std::vector<json*> stack_;
    json* member_ = nullptr;
    std::string error_;
};

} // namespace

Result<json> parse_json_strict(std::string_view text) {
    const char* consumed = text.data();
    StrictHandler handler(text, &consumed);
    try {
        const bool ok =
            json::sax_parse(CountingIterator(text.data(), &consumed),
                            CountingIterator(text.data() + text.size(), &consumed), &handler);
        if (!ok)
            return fail(handler.error());
    } catch (const json::exception& e) {
        return fail(e.what());
    }
    return handler.take();
}

std::string unreadable_json_text(std::string_view context, std::string_view description) {
    // The context is joined as it stands, so it brings its own separator, as in "x: ".
    return std::string(context) + "le contenu n'est pas du JSON valide." +
           outside_detail(description);
}

Result<json> parse_json_saying(std::string_view context, std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed)
        return fail(unreadable_json_text(context, parsed.error()));
    return parsed;
}

} // namespace kelvanor
