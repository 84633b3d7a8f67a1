#pragma once
// The Tolvenar texts built into the program, one copy each, made from
// desktop/src/tolvenar/assets/ by the build (cmake/TextAssets.cmake): every
// reader takes them from here, and every digest is computed by the build from
// the same bytes.
#include <array>
#include <string_view>

namespace kelvanor {

struct TolvenarAssetFile {
    std::string_view name;   // "index.html", "styles.css" or "game.js"
    std::string_view text;   // the file's bytes: UTF-8, LF line ends
    std::string_view sha256; // lower-case hex SHA-256 of `text`
};

// The public gameplay contract every candidate game follows: pretty JSON that
// is also a JavaScript object literal, inserted unchanged where it is shown.
extern const std::string_view kVisibleGameplayContractText;
// The benchmark description, with both bundle digests filled in by the build.
extern const std::string_view kTolvenarBenchmarkText;

// The visible reference game and the sealed starter, each in the order
// index.html, styles.css, game.js.
extern const std::array<TolvenarAssetFile, 3> kReferenceFiles;
extern const std::array<TolvenarAssetFile, 3> kStarterFiles;

// SHA-256 of the bundle text: one "<folder>/<name>:<sha256>" line per file
// ("reference/" or "starter/"), sorted in byte order, each ending with LF.
extern const std::string_view kReferenceBundleSha256;
extern const std::string_view kStarterBundleSha256;

} // namespace kelvanor
