# The program's icon: desktop/icons/icon.svg drawn into PNGs of seven sizes
# at build time by ImageMagick's convert (installed by scripts/deps.sh), laid
# out as an icon theme under build/icons/ for installation, and embedded into
# one C++ source for the window. `kelvanor_window_icon(<out_var>)` gives that
# source, to be compiled into the library that sets the icon.
set(KELVANOR_ICON_NAME fr.kelvanor.localtarvelo)
set(KELVANOR_ICON_SVG ${CMAKE_SOURCE_DIR}/desktop/icons/icon.svg)
set(KELVANOR_ICON_SIZES 16 24 32 48 64 128 256)
set(KELVANOR_ICON_THEME_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)

function(kelvanor_window_icon out_var)
    find_program(KELVANOR_CONVERT convert REQUIRED)
    set(pngs "")
    foreach(size ${KELVANOR_ICON_SIZES})
        set(folder ${KELVANOR_ICON_THEME_DIR}/${size}x${size}/apps)
        set(png ${folder}/${KELVANOR_ICON_NAME}.png)
        # 8-bit RGBA without ImageMagick's date chunks, so a rebuild gives
        # the same bytes.
        add_custom_command(
            OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${KELVANOR_CONVERT} -background none ${KELVANOR_ICON_SVG}
                    -resize ${size}x${size} -strip PNG32:${png}
            DEPENDS ${KELVANOR_ICON_SVG}
            COMMENT "Drawing the ${size}x${size} icon"
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    set(source ${CMAKE_BINARY_DIR}/generated/window_icon_images.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} "-DSIZES=${KELVANOR_ICON_SIZES}"
                "-DINPUTS=${pngs}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedIconImages.cmake
        DEPENDS ${pngs} ${CMAKE_SOURCE_DIR}/cmake/EmbedIconImages.cmake
        COMMENT "Embedding the window icon"
        VERBATIM)
    set(${out_var} ${source} PARENT_SCOPE)
endfunction()
