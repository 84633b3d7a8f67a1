#pragma once
// The program's icon on its windows and dialogs.
#include <cstddef>
#include <span>

namespace kelvanor {

// One square PNG of the icon, drawn at build time from desktop/icons/icon.svg.
struct IconImage {
    int size;
    const unsigned char* png;
    std::size_t bytes;
};

// The PNGs built into the program, smallest first.
std::span<const IconImage> built_in_icon_images();

// Gives every window made from now on the program's icon: the icon theme's
// copy when the program is installed, else the PNGs built into it.
void use_program_icon();

} // namespace kelvanor
