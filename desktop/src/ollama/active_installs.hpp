#pragma once
// The running model pulls, keyed "<runtime>::<model>". One pull per model: a
// second pull of a model already being pulled is refused. An entry lives from
// just before its child starts until just after the child is reaped, and a
// cancel signals the pull's own process group through the child's handle, so
// a process id that the system has since reused is never signalled.
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"

#include <cstdint>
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
    // A pull's hold on its key, from before its child starts until the
    // reservation goes away, which drops the entry. Destroy it before the
    // child's handle: the registry may kill the child's group until then.
    class Reservation {
      public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        // Hands the started child's group kill to the entry. False when a
        // cancel took the entry meanwhile: the caller then kills the child
        // itself. `kill_group` is called under the registry's lock.
        bool attach(int process_group, std::function<void()> kill_group);

      private:
        friend class ActiveInstalls;
        Reservation(ActiveInstalls* installs, std::string key, std::uint64_t serial)
            : installs_(installs), key_(std::move(key)), serial_(serial) {}
        ActiveInstalls* installs_; // null: a broken registry, the pull runs untracked
        std::string key_;
        // Tells this pull's entry from a later pull of the same model that
        // reserved the key after a cancel dropped this one.
        std::uint64_t serial_;
    };

    // Takes the key before the pull's child is started; nullopt when a pull
    // of that key runs already (refuse it with pull_already_running_text).
    std::optional<Reservation> reserve(const std::string& key);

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
    // Drops the reservation's entry (after the child is reaped); nothing
    // when it is gone.
    void release(const std::string& key, std::uint64_t serial);

    struct Entry {
        std::uint64_t serial = 0;
        int process_group = 0;
        std::function<void()> kill_group;
    };
    struct Entries {
        std::unordered_map<std::string, Entry> by_key;
        std::uint64_t last_serial = 0;
    };
    PoisoningLock<Entries> entries_;
};

} // namespace kelvanor
