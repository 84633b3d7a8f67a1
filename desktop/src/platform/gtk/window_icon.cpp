#include "platform/gtk/window_icon.hpp"

#include "platform/app_paths.hpp"

#include <gtk/gtk.h>
#include <string>

namespace kelvanor {

void use_program_icon() {
    // An installed copy follows the user's theme and scale; the icon name is
    // the application identifier, as the desktop entry names it.
    const std::string name(kAppIdentifier);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
        gtk_window_set_default_icon_name(name.c_str());
        return;
    }
    GList* icons = nullptr;
    for (const auto& image : built_in_icon_images()) {
        GInputStream* stream = g_memory_input_stream_new_from_data(
            image.png, static_cast<gssize>(image.bytes), nullptr);
        if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr))
            icons = g_list_append(icons, pixbuf);
        g_object_unref(stream);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

} // namespace kelvanor
