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

# kelvanor_area(<area> [LINK ...] [TEST_LINK ...])
# The library of one feature folder: every *.cpp of the folder goes into
# `kelvanor_<area>`, every *_test.cpp into `kelvanor_<area>_tests`, so a module
# adds its own file pair and nothing else.
function(kelvanor_area area)
    cmake_parse_arguments(ARG "" "" "LINK;TEST_LINK" ${ARGN})
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(sources ${all})
    list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
    set(tests ${all})
    list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
    if(NOT sources)
        return()
    endif()
    kelvanor_library(kelvanor_${area} SOURCES ${sources} LINK ${ARG_LINK})
    if(tests)
        kelvanor_test(kelvanor_${area}_tests SOURCES ${tests}
            LINK kelvanor_${area} kelvanor_test_support ${ARG_TEST_LINK})
    endif()
endfunction()
