// Build step: embed_assets <page folder> <output.cpp> <function name>
// Compiles the bundled page into a Brotli table with its script hash
// sources. The output is replaced only when complete, so an interrupted build
// never leaves half a table behind.
#include "page_embedding.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed_assets <page folder> <output.cpp> <function name>\n");
        return 2;
    }
    auto files = kelvanor::embed::collect_page_files(argv[1]);
    if (!files) {
        std::fprintf(stderr, "embed_assets: %s\n", files.error().c_str());
        return 1;
    }
    auto table = kelvanor::embed::build_page_table(std::move(*files));
    auto source = kelvanor::embed::table_source(table, argv[3]);
    if (!source) {
        std::fprintf(stderr, "embed_assets: %s\n", source.error().c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    const auto temporary = out.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << *source;
        if (!file) {
            std::fprintf(stderr, "embed_assets: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, out, ec);
    if (ec) {
        std::fprintf(stderr, "embed_assets: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
