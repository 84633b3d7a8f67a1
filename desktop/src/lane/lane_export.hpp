#pragma once
// The lane's export action: the report frozen at start, written once as a new
// markdown file in the Downloads folder's "Kelvanor" subfolder or in the
// application-data folder's "action-exports". An existing file, folder or
// link of that name is never replaced, and no answer names a path.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <string_view>

namespace kelvanor {

// The export result (`success`, `format`, `filename`, `destination`,
// `content_sha256`, `bytes_written`). The content's digest is checked before
// any folder is looked at.
Result<json> export_frozen_report(const AppHandle& app, std::string_view filename,
                                  std::string_view destination, std::string_view content,
                                  std::string_view content_sha256);

// Removes the report temporaries that an export killed midway left in the
// Downloads folder's "Kelvanor" subfolder (see remove_stale_temporaries).
// Done by the next export and when the lane starts.
void remove_stale_report_temporaries();

} // namespace kelvanor
