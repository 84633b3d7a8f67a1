/*
 * Keeps a locked map of running pulls, where a serial number tells whose entry a key holds. A pull
 * reserves its key, attaches its child's kill callback, and gives the key up when its reservation
 * is destroyed; a cancel may take the entry at any point between. Once the lock is broken,
 * with_lock yields no value: reserve and attach let the pull go on, cancel fails, and contains
 * says false.
 */
#include "ollama/active_installs.hpp"

#include <utility>

namespace kelvanor {

std::string active_install_key(std::string_view runtime, std::string_view model) {
    return std::string(runtime) + "::" + std::string(model);
}

std::string pull_already_running_text(std::string_view model) {
    return "Le modèle " + std::string(model) + " est déjà en cours d'installation.";
}

std::optional<ActiveInstalls::Reservation> ActiveInstalls::reserve(const std::string& key) {
    // Two optionals are nested here: the outer one is empty when the registry is broken, the inner
    // one when the key is taken.
    auto serial = entries_.with_lock([&](Entries& entries) -> std::optional<std::uint64_t> {
        const std::uint64_t next = entries.last_serial + 1;
        if (!entries.by_key.try_emplace(key, Entry{next, 0, {}}).second)
            return std::nullopt;
        // Advanced only after the insert, so a refused duplicate uses up no serial; the first pull
        // gets 1.
        entries.last_serial = next;
        return next;
    });
    if (!serial)
        return Reservation(nullptr, key, 0);
    if (!*serial)
        return std::nullopt;
    return Reservation(this, key, **serial);
}

// Nulling the source's pointer leaves a single owner, so the moved-from destructor releases
// nothing.
ActiveInstalls::Reservation::Reservation(Reservation&& other) noexcept
    : installs_(std::exchange(other.installs_, nullptr)), key_(std::move(other.key_)),
      serial_(other.serial_) {}

ActiveInstalls::Reservation::~Reservation() {
    if (installs_)
        installs_->release(key_, serial_);
}

bool ActiveInstalls::Reservation::attach(int process_group, std::function<void()> kill_group) {
    if (!installs_)
        return true;
    auto attached = installs_->entries_.with_lock([&](Entries& entries) {
        auto it = entries.by_key.find(key_);
        // No entry means a cancel took it; another serial means a later pull has reserved the key
        // since, and its entry must not be overwritten.
        if (it == entries.by_key.end() || it->second.serial != serial_)
            return false;
        it->second.process_group = process_group;
        it->second.kill_group = std::move(kill_group);
        return true;
    });
    // A broken registry stopped tracking this pull: it runs on untracked.
    return attached.value_or(true);
}

void ActiveInstalls::release(const std::string& key, std::uint64_t serial) {
    (void)entries_.with_lock([&](Entries& entries) {
        if (auto it = entries.by_key.find(key);
            it != entries.by_key.end() && it->second.serial == serial)
            entries.by_key.erase(it);
    });
}

Result<std::optional<ActiveInstalls::Cancelled>> ActiveInstalls::cancel(std::string_view model) {
    auto cancelled = entries_.with_lock([&](Entries& all) -> std::optional<Cancelled> {
        auto& entries = all.by_key;
        // Stops at the first match: with a model running in both runtimes, one cancel ends only
        // the native pull.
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
            // Frees the key at once, so a new pull of the model can reserve it before the
            // cancelled one has ended.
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
    return entries_.with_lock([&](Entries& entries) { return entries.by_key.contains(key); })
        .value_or(false);
}

} // namespace kelvanor
