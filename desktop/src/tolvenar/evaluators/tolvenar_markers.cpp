/*
 * Turns a script's printed text into an ordered map of keys and values, then answers lookups by
 * key from that map, with line splitting and trimming left to core/plain_text.hpp.
 */
#include "tolvenar/evaluators/tolvenar_markers.hpp"

#include "core/plain_text.hpp"

namespace kelvanor {

MarkerMap parse_tolvenar_marker_lines(std::string_view text, MarkerKeys keys) {
    MarkerMap markers;
    for (std::string_view line : split_text_lines(text)) {
        line = trim_white_space(line);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        if (keys == MarkerKeys::trimmed) {
            key = trim_white_space(key);
        }
        markers.insert_or_assign(std::string(key),
                                 std::string(trim_white_space(line.substr(equals + 1))));
    }
    return markers;
}

std::string_view marker_value(const MarkerMap& markers, std::string_view key) {
    const auto it = markers.find(key);
    // The view points into the map's own string, so the map must outlive it. A key printed as "k="
    // and a key never printed both read as empty.
    return it == markers.end() ? std::string_view() : std::string_view(it->second);
}

std::vector<std::string_view> collect_output_words(std::string_view text, std::size_t count) {
    std::vector<std::string_view> words = split_white_space(text);
    if (words.size() > count) {
        words.resize(count);
    }
    return words;
}

} // namespace kelvanor
