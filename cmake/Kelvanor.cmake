# kelvanor_library(<name> SOURCES ... [LINK ...])
# A static library whose headers are included as "area/file.hpp".
function(kelvanor_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${KELVANOR_SRC})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# kelvanor_test(<name> SOURCES ... [LINK ...] [LABELS ...])
# One GoogleTest executable per feature library, registered as one CTest test
# labelled "backend" so the sanitizer build can pick the backend tests out.
function(kelvanor_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${KELVANOR_SRC} ${KELVANOR_TESTS})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "backend;${ARG_LABELS}"
        ENVIRONMENT "KELVANOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVANOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
