#pragma once
// The viewports of one browser visited side by side: each on its own thread
// with its own page, the answers in the viewports' order so that the first
// failure named is always the same one.
#include <cstddef>
#include <future>
#include <type_traits>
#include <vector>

namespace kelvanor {

template <class Visit> auto visit_viewports_at_once(std::size_t count, Visit visit) {
    using Answer = std::invoke_result_t<Visit&, std::size_t>;
    std::vector<std::future<Answer>> running;
    running.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        running.push_back(std::async(std::launch::async, [&visit, i] { return visit(i); }));
    }
    std::vector<Answer> answers;
    answers.reserve(count);
    for (auto& one : running) {
        answers.push_back(one.get());
    }
    return answers;
}

} // namespace kelvanor
