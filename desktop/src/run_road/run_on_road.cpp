/*
 * Takes one run through its gates in order: registration, slot, root, id, fresh folder, then body
 * and removal. The first gate that fails ends the run through refuse, and the locals' destructors
 * undo what was taken.
 */
#include "run_road/run_on_road.hpp"

#include "platform/folder_tree.hpp"
#include "run_road/left_runs.hpp"

namespace kelvanor {

namespace fs = std::filesystem;

bool remove_run_folder_in(const UniqueFd& root, const std::string& name) {
    return remove_tree_in_confirmed(root, name);
}

Result<json> run_on_road(const RunRoad& road,
                         const std::function<Result<json>(const RunPlace&)>& body) {
    const RunKind& kind = road.kind;
    const RunFolderTexts& texts = kind.folder_texts;
    // Without a handler of the road's own, only the text reaches the caller; step, id and root are
    // dropped.
    const auto refuse = [&](RoadRefusal refusal) -> Result<json> {
        if (road.refused)
            return road.refused(refusal);
        return fail(std::move(refusal.text));
    };
    // Entered first, so that a window closing from here on stops the run.
    const auto run = road.runs.enter();
    // Declared after the entry, so released before it: once a run has left the list, its slot is
    // free again.
    const auto held = RunSlotHold::claim(road.slot, kind.busy_text);
    if (!held)
        return refuse({std::nullopt, held.error(), {}, nullptr});
    const auto root = check_run_root(road.data_dir, kind.root_name, texts, kind.root_parents);
    if (!root)
        return refuse({root.error().step, root.error().text, {}, nullptr});
    const std::string id = road.make_id();
    const auto root_fd = open_run_root(*root, texts);
    if (!root_fd)
        return refuse({root_fd.error().step, root_fd.error().text, id, nullptr});
    // Must come before this run's folder is made, or the sweep could meet it. The result is
    // ignored, so the run goes on either way.
    if (kind.left_folders == LeftFolders::swept_by_next_run)
        (void)sweep_root_when_alone(*root_fd);
    if (auto made = check_run_dir_fresh_in(*root_fd, id, texts); !made)
        return refuse({made.error().step, made.error().text, id, &*root_fd});
    const fs::path folder = *root / id;
    return run_then_remove_folder(
        folder,
        [&] {
            // RunPlace holds references to these locals, so the body must not keep it past its
            // return.
            return body(RunPlace{id, folder, run->run_stop()});
        },
        [&](const fs::path&) { return road.remove(*root_fd, id); }, texts, kind.fault);
}

} // namespace kelvanor
