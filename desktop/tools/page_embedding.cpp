#include "page_embedding.hpp"

#include "core/sha256.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <cctype>
#include <fstream>
#include <openssl/evp.h>
#include <sstream>

namespace kelvanor::embed {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has_src_attribute(std::string_view tag) {
    // Attribute names are separated from the tag name and from each other by
    // blanks; "data-src" or "srcset" must not count.
    std::string t = lower(tag);
    for (std::size_t pos = t.find("src"); pos != std::string::npos; pos = t.find("src", pos + 1)) {
        bool starts = pos > 0 && std::isspace(static_cast<unsigned char>(t[pos - 1]));
        std::size_t after = pos + 3;
        while (after < t.size() && std::isspace(static_cast<unsigned char>(t[after])))
            ++after;
        bool ends = after >= t.size() || t[after] == '=' || t[after] == '>' || t[after] == '/';
        if (starts && ends)
            return true;
    }
    return false;
}

std::string cpp_string_literal(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

Result<std::vector<PageFile>> collect_page_files(const fs::path& folder) {
    std::error_code ec;
    std::vector<PageFile> files;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec)
        return fail("cannot read page folder: " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return fail("cannot read page folder: " + ec.message());
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        auto size = it->file_size(ec);
        if (ec || size > kMaxPageFileBytes)
            return fail("page file too large or unreadable: " + it->path().string());
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in && !in.eof())
            return fail("cannot read page file: " + it->path().string());
        auto relative = it->path().lexically_relative(folder).generic_string();
        files.push_back({"/" + relative, bytes.str()});
    }
    std::sort(files.begin(), files.end(),
              [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
    return files;
}

std::string hash_source(std::string_view bytes) {
    auto digest = sha256(bytes);
    unsigned char encoded[64] = {};
    int n = EVP_EncodeBlock(encoded, digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), n) + "'";
}

std::vector<std::string> inline_script_hash_sources(std::string_view html) {
    std::vector<std::string> out;
    const std::string text = lower(html);
    std::size_t pos = 0;
    while ((pos = text.find("<script", pos)) != std::string::npos) {
        std::size_t name_end = pos + 7;
        if (name_end < text.size() && !std::isspace(static_cast<unsigned char>(text[name_end])) &&
            text[name_end] != '>') {
            pos = name_end; // "<scripts" or similar: not a script element
            continue;
        }
        std::size_t tag_end = text.find('>', name_end);
        if (tag_end == std::string::npos)
            break;
        std::size_t close = text.find("</script", tag_end + 1);
        if (close == std::string::npos)
            break;
        std::string_view tag(html.substr(pos, tag_end - pos));
        std::string_view body(html.substr(tag_end + 1, close - tag_end - 1));
        if (!has_src_attribute(tag) && !body.empty())
            out.push_back(hash_source(body));
        pos = close + 8;
    }
    return out;
}

PageTable build_page_table(std::vector<PageFile> files) {
    PageTable table;
    std::vector<const PageFile*> scripts;
    for (const auto& file : files) {
        if (file.key.ends_with(".js"))
            scripts.push_back(&file);
        if (file.key.ends_with(".html"))
            table.documents.push_back({file.key, inline_script_hash_sources(file.bytes)});
    }
    auto file_name = [](const PageFile* f) { return f->key.substr(f->key.rfind('/') + 1); };
    std::stable_sort(scripts.begin(), scripts.end(), [&](const PageFile* a, const PageFile* b) {
        return file_name(a) < file_name(b);
    });
    for (const auto* script : scripts)
        table.script_sources.push_back(hash_source(script->bytes));
    table.files = std::move(files);
    return table;
}

Result<std::string> brotli_compress(std::string_view bytes) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0)
        size = bytes.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data())))
        return fail("brotli compression failed");
    out.resize(size);
    return out;
}

Result<std::string> table_source(const PageTable& table, std::string_view function_name) {
    std::ostringstream out;
    out << "// Generated from the page folder by embed_assets; do not edit.\n"
           "#include \"platform/page_assets.hpp\"\n\n"
           "namespace kelvanor {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < table.files.size(); ++i) {
        auto compressed = brotli_compress(table.files[i].bytes);
        if (!compressed)
            return fail(compressed.error() + ": " + table.files[i].key);
        out << "alignas(16) const unsigned char asset_" << i << "[] = {";
        for (std::size_t j = 0; j < compressed->size(); ++j) {
            if (j % 24 == 0)
                out << "\n";
            out << static_cast<unsigned>(static_cast<unsigned char>((*compressed)[j])) << ",";
        }
        out << "\n};\n";
    }
    out << "\n";
    if (!table.files.empty()) {
        out << "const EmbeddedAsset assets[] = {\n";
        for (std::size_t i = 0; i < table.files.size(); ++i)
            out << "    {" << cpp_string_literal(table.files[i].key) << ", asset_" << i
                << ", sizeof asset_" << i << "},\n";
        out << "};\n";
    }
    if (!table.script_sources.empty()) {
        out << "const std::string_view script_sources[] = {\n";
        for (const auto& source : table.script_sources)
            out << "    " << cpp_string_literal(source) << ",\n";
        out << "};\n";
    }
    for (std::size_t i = 0; i < table.documents.size(); ++i) {
        if (table.documents[i].sources.empty())
            continue;
        out << "const std::string_view document_sources_" << i << "[] = {\n";
        for (const auto& source : table.documents[i].sources)
            out << "    " << cpp_string_literal(source) << ",\n";
        out << "};\n";
    }
    if (!table.documents.empty()) {
        out << "const EmbeddedDocumentHashes documents[] = {\n";
        for (std::size_t i = 0; i < table.documents.size(); ++i) {
            out << "    {" << cpp_string_literal(table.documents[i].key) << ", ";
            if (table.documents[i].sources.empty())
                out << "{}";
            else
                out << "document_sources_" << i;
            out << "},\n";
        }
        out << "};\n";
    }
    out << "\n} // namespace\n\nEmbeddedPage " << function_name
        << "() {\n    return EmbeddedPage{\n";
    out << "        " << (table.files.empty() ? "{}" : "assets") << ",\n";
    out << "        " << (table.script_sources.empty() ? "{}" : "script_sources") << ",\n";
    out << "        " << (table.documents.empty() ? "{}" : "documents") << ",\n";
    out << "    };\n}\n\n} // namespace kelvanor\n";
    return out.str();
}

} // namespace kelvanor::embed
