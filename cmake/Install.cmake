# What `cmake --install` puts on the system: the program, its desktop entry
# and its icon in the hicolor theme, the SVG and the PNGs drawn from it.
include(GNUInstallDirs)
install(TARGETS kelvanor-local-tarvelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${KELVANOR_ICON_NAME}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KELVANOR_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${KELVANOR_ICON_NAME}.svg)
install(DIRECTORY ${KELVANOR_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# desktop-file-validate (desktop-file-utils, installed by scripts/deps.sh)
# reads the entry as a desktop does.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME desktop_entry COMMAND ${DESKTOP_FILE_VALIDATE}
    ${CMAKE_SOURCE_DIR}/desktop/${KELVANOR_ICON_NAME}.desktop)
