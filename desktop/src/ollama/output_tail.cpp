#include "ollama/output_tail.hpp"

#include "ollama/terminal_text.hpp"

namespace kelvanor {

void OutputTail::append(std::string_view chunk) {
    if (trim_unicode(chunk).empty())
        return;
    const std::size_t added = count_chars(chunk);
    std::lock_guard lock(mutex_);
    text_.append(chunk);
    chars_ += added;
    if (chars_ > kMaxChars) {
        text_ = std::string(last_chars(text_, kMaxChars));
        chars_ = kMaxChars;
    }
}

std::string OutputTail::read_trimmed() const {
    std::lock_guard lock(mutex_);
    return std::string(trim_unicode(text_));
}

} // namespace kelvanor
