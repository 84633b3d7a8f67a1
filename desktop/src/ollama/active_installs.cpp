#include "ollama/active_installs.hpp"

namespace kelvanor {

std::string active_install_key(std::string_view runtime, std::string_view model) {
    return std::string(runtime) + "::" + std::string(model);
}

std::string pull_already_running_text(std::string_view model) {
    return "Le modèle " + std::string(model) + " est déjà en cours d'installation.";
}

ActiveInstalls::Reservation ActiveInstalls::reserve(const std::string& key) {
    auto taken =
        entries_.with_lock([&](auto& entries) { return !entries.try_emplace(key).second; });
    if (!taken)
        return Reservation::unavailable;
    return *taken ? Reservation::already_running : Reservation::reserved;
}

bool ActiveInstalls::attach(const std::string& key, int process_group,
                            std::function<void()> kill_group) {
    auto attached = entries_.with_lock([&](auto& entries) {
        auto it = entries.find(key);
        if (it == entries.end())
            return false;
        it->second = Entry{process_group, std::move(kill_group)};
        return true;
    });
    // A broken registry stopped tracking this pull: it runs on untracked.
    return attached.value_or(true);
}

void ActiveInstalls::release(const std::string& key) {
    (void)entries_.with_lock([&](auto& entries) { entries.erase(key); });
}

Result<std::optional<ActiveInstalls::Cancelled>> ActiveInstalls::cancel(std::string_view model) {
    auto cancelled = entries_.with_lock([&](auto& entries) -> std::optional<Cancelled> {
        for (const auto& key : {active_install_key(kNativeRuntime, model),
                                active_install_key(kWslRuntime, model), std::string(model)}) {
            auto it = entries.find(key);
            if (it == entries.end())
                continue;
            Cancelled out{key, it->second.process_group};
            // Under the lock the pull cannot release its entry, so its child
            // is not reaped yet and the group id is still its own.
            if (it->second.kill_group)
                it->second.kill_group();
            entries.erase(it);
            return out;
        }
        return std::nullopt;
    });
    if (!cancelled)
        return fail(std::string(kInstallRegistryUnavailableText));
    return *cancelled;
}

bool ActiveInstalls::contains(const std::string& key) {
    return entries_.with_lock([&](auto& entries) { return entries.contains(key); }).value_or(false);
}

} // namespace kelvanor
