/*
 * Lists the model files found under the configured ComfyUI models folder and answers which catalog
 * models are among them. A failed configuration becomes an answer at once; otherwise one Walk per
 * category appends to a shared item list and a shared truncation flag, so the item cap spans the
 * categories together. The category totals, the catalog presence and the summary are then computed
 * from that one list, after it is sorted. Serialization is a separate last step that reads the
 * finished structure and touches no disk.
 */
#include "image/comfyui_model_inventory.hpp"

#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "core/plain_text.hpp"
#include "platform/file_io.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Walk order; the ready document lists them in byte order instead.
constexpr std::array<std::string_view, 5> kCategories = {"checkpoints", "loras", "vae",
                                                         "controlnet", "upscale_models"};
// Kept in lower case and without the dot, because the lookup compares them with a lower-cased
// extension that has lost its dot.
constexpr std::array<std::string_view, 5> kModelExtensions = {"safetensors", "ckpt", "pt", "pth",
                                                              "bin"};

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, pass unchanged, so valid
// UTF-8 stays valid and the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Needs valid UTF-8, which sorted_entries has checked: the byte after C2 is then at least 0x80, so
// testing its upper bound is enough. C2 85 is refused, while C2 A0, the no-break space, is not a
// control character.
bool has_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// A file name's extension as a path library gives it: after the last dot,
// unless that dot starts the name.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // A name that ends in a dot gives an empty extension: substr accepts a start equal to the
    // size.
    return name.substr(dot + 1);
}

bool is_model_file_name(std::string_view name) {
    if (name.ends_with(".part"))
        return false;
    // "MODEL.SafeTensors" becomes "safetensors" and matches; a name without an extension gives an
    // empty string, which is not in the list.
    const std::string extension = ascii_lower(extension_of(name));
    return std::find(kModelExtensions.begin(), kModelExtensions.end(), extension) !=
           kModelExtensions.end();
}

// Past this many names a folder is not listed (the walk keeps 512 items).
constexpr std::size_t kMaxFolderEntries = 100000;

// The depth-first walk of one category. It holds references to the caller's catalog, items and
// flag, so it must not outlive them, and it sets the flag without ever clearing it.
class Walk {
  public:
    Walk(std::string_view category, const std::vector<CatalogModel>& catalog,
         std::vector<InventoryItem>& items, bool& truncated)
        : category_(category), catalog_(catalog), items_(items), truncated_(truncated) {}

    // `folder` was opened without following a link; it is read here and closed.
    void walk_folder(UniqueFd dir, const std::string& prefix, std::size_t depth) {
        for (const std::string& name : sorted_entries(dir)) {
            // Checked before each entry, so the flag goes up as soon as an entry follows the last
            // kept item, whether or not it is a model. The callers up the recursion see the same
            // full list and stop at their own next entry.
            if (items_.size() >= kInventoryMaxItems) {
                truncated_ = true;
                return;
            }
            visit(dir, name, prefix, depth);
        }
    }

  private:
    // A folder too large to list is left out, as the walk is truncated anyway.
    std::vector<std::string> sorted_entries(const UniqueFd& folder) {
        auto listed = list_folder(folder, kMaxFolderEntries);
        if (!listed) {
            // Another listing failure also gives an empty list, but leaves the flag as it was.
            if (listed.error() == std::errc::file_too_large)
                truncated_ = true;
            return {};
        }
        std::vector<std::string> names;
        for (std::string& name : *listed)
            // A name that is not UTF-8 can be neither reported nor a catalog file.
            if (is_valid_utf8(name))
                names.push_back(std::move(name));
        // This order decides which files are kept when the cap is reached. Names that differ only
        // in ASCII case keep the order of the listing.
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return ascii_lower(a) < ascii_lower(b);
        });
        return names;
    }

    // Handles one entry: skips it, descends into it or records it. File calls take `entry` as it
    // is on disk, while the name checks and the reported path use the trimmed `name`.
    void visit(const UniqueFd& folder, const std::string& entry, const std::string& prefix,
               std::size_t depth) {
        const auto info = inspect_in_folder(folder, entry);
        if (!info || info->kind == PathKind::link || info->kind == PathKind::absent)
            return;
        const std::string_view name = trim_white_space(entry);
        // The limit counts the bytes of this one component, not of the whole relative path.
        // Folders pass the same checks, so one with a refused name is not entered.
        if (name.empty() || name == "." || name == ".." || name.size() > kInventoryMaxNameBytes ||
            has_control_character(name) || name.find_first_of("/\\") != std::string_view::npos)
            return;
        // At depth 0 the prefix is empty, and joining it would put a "/" in front of the name.
        const std::string relative =
            depth == 0 ? std::string(name) : prefix + "/" + std::string(name);
        if (info->kind == PathKind::folder) {
            // A folder below the last listed level stops the walk there, even empty.
            if (depth + 1 > kInventoryMaxDepth) {
                truncated_ = true;
                // Ends this entry alone: walk_folder goes on with its siblings.
                return;
            }
            // A folder that cannot be opened is left out without raising the flag.
            if (auto child = open_folder_in_folder(folder, entry))
                walk_folder(std::move(*child), relative, depth + 1);
            return;
        }
        if (info->kind != PathKind::regular || !is_model_file_name(entry))
            return;
        InventoryItem item{std::string(category_), relative, info->size, std::nullopt};
        // Catalog files are matched by their whole relative path, so a copy in a subfolder gets no
        // id. The size plays no part here; it is compared later, when presence is worked out.
        if (category_ == "checkpoints") {
            for (const auto& model : catalog_) {
                if (model.filename == relative) {
                    item.catalog_model_id = model.id;
                    break;
                }
            }
        }
        items_.push_back(std::move(item));
    }

    std::string_view category_;
    const std::vector<CatalogModel>& catalog_;
    std::vector<InventoryItem>& items_;
    bool& truncated_;
};

// The answer when the configuration gives no folder. Models are "unknown" rather than
// "not_detected" because no folder was looked at, and `detected` and `truncated` keep their false
// defaults.
ImageModelInventory unavailable(const ComfyuiConfigError& error,
                                const std::vector<CatalogModel>& catalog) {
    ImageModelInventory out;
    out.status = error.code;
    out.headline = error.title;
    out.summary = error.detail;
    for (std::string_view id : kCategories)
        out.categories.push_back({std::string(id), 0, 0});
    for (const auto& model : catalog)
        out.catalog_models.push_back({model.id, "unknown", false, false});
    return out;
}

// French uses the singular for zero as well as one: "0 fichier", "1 fichier", "2 fichiers".
std::string count_summary(std::size_t n) {
    const std::string s = n >= 2 ? "s" : "";
    return std::to_string(n) + " fichier" + s + " de modèle inventorié" + s +
           " dans cinq catégories bornées.";
}

} // namespace

ImageModelInventory build_model_inventory(const std::expected<fs::path, ComfyuiConfigError>& models,
                                          const std::vector<CatalogModel>& catalog) {
    if (!models)
        return unavailable(models.error(), catalog);
    ImageModelInventory out;
    out.status = "ready";
    out.headline = "Bibliothèque ComfyUI détectée";
    // Follows from the configuration alone: a models folder that does not exist still gives a
    // ready answer, with zero counts.
    out.detected = true;
    // The configured base may be a link of the user's; below it, none is followed.
    const auto models_fd = open_folder(*models, FinalLink::follow);
    for (std::string_view category : kCategories) {
        if (models_fd) {
            // A category that is absent or cannot be opened adds nothing and is not an error.
            if (auto folder = open_folder_in_folder(*models_fd, std::string(category)))
                Walk(category, catalog, out.items, out.truncated)
                    .walk_folder(std::move(*folder), "", 0);
        }
        // Catches the case where the last entry walked filled the list, which walk_folder does not
        // flag. Exactly 512 files are therefore reported as truncated too.
        if (out.items.size() >= kInventoryMaxItems) {
            out.truncated = true;
            break;
        }
    }
    // Truncation was decided in walk order; the answer is sorted after.
    std::stable_sort(out.items.begin(), out.items.end(), [](const auto& a, const auto& b) {
        // The whole path is compared here, not one component at a time as in the walk: folder "a"
        // is walked before "a-b.ckpt", yet "a-b.ckpt" sorts before "a/x.ckpt" because "-" precedes
        // "/".
        if (a.category != b.category)
            return a.category < b.category;
        return ascii_lower(a.name) < ascii_lower(b.name);
    });
    std::vector<std::string_view> ids(kCategories.begin(), kCategories.end());
    std::sort(ids.begin(), ids.end());
    for (std::string_view id : ids) {
        InventoryCategory category{std::string(id), 0, 0};
        // Counts and totals cover the kept items, so they are partial when the walk was truncated.
        for (const auto& item : out.items) {
            if (item.category == id) {
                ++category.count;
                category.total_size_bytes =
                    saturating_add(category.total_size_bytes, item.size_bytes);
            }
        }
        out.categories.push_back(std::move(category));
    }
    for (const auto& model : catalog) {
        CatalogModelPresence presence{model.id, "not_detected", false, false};
        for (const auto& item : out.items) {
            // The id is compared as well as the name: if two catalog models shared a file name,
            // the item would carry the first one's id and the second would stay "not_detected".
            if (item.category == "checkpoints" && item.name == model.filename &&
                item.catalog_model_id == model.id) {
                presence.detected_by_filename = true;
                presence.size_matches = item.size_bytes == model.size_bytes;
                presence.status =
                    presence.size_matches ? "detected_size_match" : "detected_size_mismatch";
                break;
            }
        }
        out.catalog_models.push_back(std::move(presence));
    }
    out.summary = count_summary(out.items.size());
    return out;
}

ImageModelInventory build_model_inventory() {
    return build_model_inventory(read_comfyui_desktop_config(), catalog_models());
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the text, and moving one changes the document.
std::string serialize_model_inventory(const ImageModelInventory& inventory) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = "kelvanor.comfyui_model_inventory.v1";
    out["catalog_version"] = std::string(kModelCatalogVersion);
    out["status"] = inventory.status;
    out["headline"] = inventory.headline;
    out["summary"] = inventory.summary;
    out["store"] = ordered_json{{"source", "comfyui_desktop_config"},
                                {"detected", inventory.detected},
                                {"platform_supported", true},
                                {"absolute_path_exposed", false}};
    out["categories"] = ordered_json::array();
    for (const auto& c : inventory.categories)
        out["categories"].push_back(ordered_json{
            {"id", c.id}, {"count", c.count}, {"total_size_bytes", c.total_size_bytes}});
    out["items"] = ordered_json::array();
    // An item without a catalog match keeps the key with a null value. The hash field is a
    // constant, since no hash is computed here.
    for (const auto& item : inventory.items)
        out["items"].push_back(ordered_json{
            {"category", item.category},
            {"name", item.name},
            {"size_bytes", item.size_bytes},
            {"catalog_model_id",
             item.catalog_model_id ? ordered_json(*item.catalog_model_id) : ordered_json(nullptr)},
            {"hash_verified", false}});
    out["catalog_models"] = ordered_json::array();
    for (const auto& p : inventory.catalog_models)
        out["catalog_models"].push_back(
            ordered_json{{"model_id", p.model_id},
                         {"status", p.status},
                         {"detected_by_filename", p.detected_by_filename},
                         {"size_matches", p.size_matches},
                         {"sha256_verified", false}});
    out["truncated"] = inventory.truncated;
    // Apart from the two limits, these are fixed statements about the walk and must be edited by
    // hand if its behaviour changes.
    out["boundaries"] =
        ordered_json{{"model_directories_only", true},  {"symlinks_followed", false},
                     {"personal_images_read", false},   {"workflows_read", false},
                     {"file_contents_read", false},     {"absolute_paths_exposed", false},
                     {"max_items", kInventoryMaxItems}, {"max_depth", kInventoryMaxDepth}};
    return declared_json_text(out);
}

} // namespace kelvanor
