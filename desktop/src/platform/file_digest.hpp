#pragma once
// The SHA-256 of files, read through the platform's descriptors.
#include "core/result.hpp"
#include "platform/file_io.hpp"

#include <filesystem>
#include <string>

namespace kelvanor {

// The lower-case hex SHA-256 of what `fd` reads from its current offset to its
// end, streamed through one 1 MiB buffer whatever the size. A read error ends
// the computation and is the answer.
IoResult<std::string> sha256_descriptor(const UniqueFd& fd);

// The digest of the whole file at `path`, open only while it runs. Callers
// that must not go through a link check the name first and pass
// FinalLink::refuse, so a link swapped in after the check is not followed.
IoResult<std::string> sha256_file(const std::filesystem::path& path,
                                  FinalLink link = FinalLink::follow);

} // namespace kelvanor
