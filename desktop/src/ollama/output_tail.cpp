#include "ollama/output_tail.hpp"

#include "core/plain_text.hpp"

#include "ollama/terminal_text.hpp"

namespace kelvanor {

void OutputTail::append(std::string_view chunk) {
    if (trim_white_space(chunk).empty())
        return;
    const std::size_t added = count_chars(chunk);
    std::lock_guard lock(mutex_);
    text_.append(chunk);
    chars_ += added;
    // Cut back only once twice the kept size has piled up, so a long pull
    // does not copy the whole tail on every chunk.
    if (chars_ > 2 * kMaxChars) {
        text_ = std::string(last_chars(text_, kMaxChars));
        chars_ = kMaxChars;
    }
}

std::string OutputTail::read_trimmed() const {
    std::lock_guard lock(mutex_);
    return std::string(trim_white_space(last_chars(text_, kMaxChars)));
}

} // namespace kelvanor
