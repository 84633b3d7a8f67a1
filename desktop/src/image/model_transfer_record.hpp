#pragma once
// The transfer's updates of its run record. Each takes the library state's
// lock once, changes only its own fields, and fails with the state's text
// when the state is broken, the slot is empty or holds another run.
#include "core/result.hpp"
#include "image/image_states.hpp"
#include "image/model_transfer_failure.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvanor {

class ModelTransferRecord {
  public:
    ModelTransferRecord(ImageModelLibraryState& state, std::string run_id,
                        std::function<std::uint64_t()> wall_ms)
        : state_(state), run_id_(std::move(run_id)), wall_ms_(std::move(wall_ms)) {}

    Result<void> downloading(std::uint64_t offset, std::uint64_t size);
    Result<void> restarted();
    Result<void> progress(std::uint64_t bytes, std::uint64_t size);
    Result<void> verifying(std::uint64_t size);
    Result<void> completed(const std::string& digest);
    // `partial_file_preserved` tells whether `partial` is still there.
    Result<void> failed(const TransferFailure& failure, const std::filesystem::path& partial);
    Result<void> cancelled(bool partial_kept);

  private:
    Result<void> change(const std::function<void(json&)>& edit);

    ImageModelLibraryState& state_;
    std::string run_id_;
    std::function<std::uint64_t()> wall_ms_;
};

} // namespace kelvanor
