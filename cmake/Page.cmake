# The page: esbuild bundles src/ into build/web/, the ten files the window
# loads. Everything that embeds or tests the page depends on `kelvanor_web`.
set(KELVANOR_WEB_DIR ${CMAKE_BINARY_DIR}/web)
file(GLOB_RECURSE KELVANOR_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
find_program(NODE_PROGRAM node REQUIRED)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/web.stamp
    COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/scripts/build-web.mjs
            --out ${KELVANOR_WEB_DIR} $<$<CONFIG:Release>:--minify>
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web.stamp
    DEPENDS ${KELVANOR_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/scripts/build-web.mjs
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Bundling the page into build/web")
add_custom_target(kelvanor_web ALL DEPENDS ${CMAKE_BINARY_DIR}/web.stamp)
