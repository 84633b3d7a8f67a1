#pragma once
// The running model pulls, keyed "<runtime>::<model>". One pull per model: a
// second pull of a model already being pulled is refused. An entry lives from
// just before its child starts until just after the child is reaped, and a
// cancel signals the pull's own process group through the child's handle, so
// a process id that the system has since reused is never signalled.
#include "core/result.hpp"
#include "platform/guarded_state.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvanor {

inline constexpr std::string_view kNativeRuntime = "ollama";
inline constexpr std::string_view kWslRuntime = "ollama-wsl";

inline constexpr std::string_view kInstallRegistryUnavailableText =
    "Registre d'installation indisponible.";

std::string active_install_key(std::string_view runtime, std::string_view model);
// "Le modèle <model> est déjà en cours d'installation."
std::string pull_already_running_text(std::string_view model);

class ActiveInstalls {
  public:
    enum class Reservation {
        reserved,        // the key is ours until release()
        already_running, // refuse the pull with pull_already_running_text
        unavailable,     // broken registry: pull without registering
    };

    // Takes the key before the pull's child is started.
    Reservation reserve(const std::string& key);

    // Hands the started child's group kill to its reserved entry. False when a
    // cancel took the entry meanwhile: the caller then kills the child itself.
    // `kill_group` is called under the registry's lock, and only until
    // release(): release before the child's handle is destroyed.
    bool attach(const std::string& key, int process_group, std::function<void()> kill_group);

    // Drops the entry (after the child is reaped); nothing when it is gone.
    void release(const std::string& key);

    struct Cancelled {
        std::string key;
        int process_group = 0; // 0 when the pull had not started its child yet
        bool operator==(const Cancelled&) const = default;
    };
    // Removes the entry of `model` (native runtime first, then WSL, then a bare
    // key) and kills its process group. nullopt when no pull runs for it.
    Result<std::optional<Cancelled>> cancel(std::string_view model);

    bool contains(const std::string& key);

    // What an abnormal end under the lock leaves behind; tests use it too.
    void mark_broken() { entries_.mark_broken(); }

  private:
    struct Entry {
        int process_group = 0;
        std::function<void()> kill_group;
    };
    GuardedState<std::unordered_map<std::string, Entry>> entries_;
};

} // namespace kelvanor
