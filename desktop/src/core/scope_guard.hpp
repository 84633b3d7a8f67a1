#pragma once
// Work that must happen on every way out of a scope (a return, an error
// passed up with TRY, an exception), such as removing a folder that is only
// half made: written once where the folder is made rather than before each
// return. `dismiss()` keeps what the scope built once it is whole.
#include <utility>

namespace kelvanor {

template <class Exit> class ScopeGuard {
  public:
    explicit ScopeGuard(Exit exit) : exit_(std::move(exit)) {}
    // Runs while an exception unwinds too, where a second exception would
    // end the program: the work must not throw.
    ~ScopeGuard() {
        if (armed_) {
            exit_();
        }
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void dismiss() { armed_ = false; }

  private:
    Exit exit_;
    bool armed_ = true;
};

} // namespace kelvanor
