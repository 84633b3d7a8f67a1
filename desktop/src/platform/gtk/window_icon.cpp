#include "platform/gtk/window_icon.hpp"

#include "platform/app_paths.hpp"

#include <gtk/gtk.h>
#include <string>

namespace kelvanor {

namespace {

// The images are PNGs by construction: naming the format spares the loader
// its guess, which would read the system's whole MIME database at start.
GdkPixbuf* decode_png(const IconImage& image) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, image.png, image.bytes, nullptr);
    // Closed whatever the write gave, as the loader asks before it goes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

} // namespace

void use_program_icon() {
    // An installed copy follows the user's theme and scale; the icon name is
    // the application identifier, as the desktop entry names it.
    const std::string name(kAppIdentifier);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
        gtk_window_set_default_icon_name(name.c_str());
        return;
    }
    GList* icons = nullptr;
    for (const auto& image : built_in_icon_images())
        if (GdkPixbuf* pixbuf = decode_png(image))
            icons = g_list_append(icons, pixbuf);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

} // namespace kelvanor
