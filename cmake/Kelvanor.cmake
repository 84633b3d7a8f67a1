# kelvanor_library(<name> SOURCES ... [LINK ...])
# A static library whose headers are included as "area/file.hpp".
function(kelvanor_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${KELVANOR_SRC})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# The line the tests' main (desktop/tests/support/test_main.cpp) prints when
# every test passed but some were skipped: CTest then shows the entry as
# skipped, not passed. A run with a failure never prints it, so it still fails.
set(KELVANOR_GTEST_SKIPPED "kelvanor-tests: [0-9]+ skipped, none failed")

# kelvanor_test(<name> SOURCES ... [LINK ...] [LABELS ...])
# One GoogleTest executable per feature library, registered as one CTest test
# labelled "backend" so the sanitizer build can pick the backend tests out.
function(kelvanor_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${KELVANOR_SRC} ${KELVANOR_TESTS})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock kelvanor_test_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "backend;${ARG_LABELS}"
        SKIP_REGULAR_EXPRESSION "${KELVANOR_GTEST_SKIPPED}"
        ENVIRONMENT "KELVANOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVANOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# kelvanor_table_entries(<test> <suite>...)
# Browser tables that take minutes of real Chromium runs each: every suite
# (a gtest filter) of the sandbox executable <test> becomes an entry of its
# own, labelled "table" and run alone, so that no single entry nears a
# harness's limit for one test; <test> itself runs without them.
function(kelvanor_table_entries test)
    list(JOIN ARGN ":" filter)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
    foreach(suite IN LISTS ARGN)
        string(REGEX REPLACE "[^A-Za-z]+" "_" entry "${suite}")
        string(REGEX REPLACE "_$" "" entry "${entry}")
        add_test(NAME ${test}_${entry} COMMAND ${test})
        set_tests_properties(${test}_${entry} PROPERTIES
            LABELS "backend;sandbox;table" RUN_SERIAL TRUE
            SKIP_REGULAR_EXPRESSION "${KELVANOR_GTEST_SKIPPED}"
            ENVIRONMENT "KELVANOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVANOR_BUILD_DIR=${CMAKE_BINARY_DIR};GTEST_FILTER=${suite}")
    endforeach()
endfunction()

# kelvanor_area(<area> [DIRS ...] [SOURCES ...] [LINK ...] [TEST_SOURCES ...] [TEST_LINK ...])
# The library of one feature folder: every *.cpp of the folder (and of the
# subfolders named in DIRS) goes into `kelvanor_<area>`, every *_test.cpp into
# `kelvanor_<area>_tests` (every *_sandbox_test.cpp into
# `kelvanor_<area>_sandbox_tests`), so a module adds its own file pair and nothing
# else. SOURCES and TEST_SOURCES add files from elsewhere (generated tables,
# a build tool's tests).
function(kelvanor_area area)
    cmake_parse_arguments(ARG "" "" "DIRS;SOURCES;LINK;TEST_SOURCES;TEST_LINK" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(dir ${ARG_DIRS})
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    endforeach()
    file(GLOB all CONFIGURE_DEPENDS ${patterns})
    set(sources ${all})
    list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
    set(tests ${all})
    list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
    # Tests that start real bubblewrap, or that hold only for an account
    # without root, get their own executable, labelled "sandbox", so a
    # harness can run them again under another user.
    set(sandbox_tests ${tests})
    list(FILTER sandbox_tests INCLUDE REGEX "_sandbox_test\\.cpp$")
    list(FILTER tests EXCLUDE REGEX "_sandbox_test\\.cpp$")
    if(NOT sources)
        return()
    endif()
    kelvanor_library(kelvanor_${area} SOURCES ${sources} ${ARG_SOURCES} LINK ${ARG_LINK})
    kelvanor_fence_area(${area} "${ARG_DIRS}" "${ARG_LINK}" "${ARG_TEST_LINK}")
    if(tests)
        kelvanor_test(kelvanor_${area}_tests SOURCES ${tests} ${ARG_TEST_SOURCES}
            LINK kelvanor_${area} kelvanor_test_support ${ARG_TEST_LINK})
    endif()
    if(sandbox_tests)
        kelvanor_test(kelvanor_${area}_sandbox_tests SOURCES ${sandbox_tests}
            LINK kelvanor_${area} kelvanor_test_support ${ARG_TEST_LINK} LABELS sandbox)
        # They start Chromium inside bubblewrap against the product's own
        # time budgets (18 s for the browser preflight); beside the rest of a
        # parallel run on a small runner they can miss them, so each runs alone.
        set_tests_properties(kelvanor_${area}_sandbox_tests PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# The include fence: each area's folders and the areas it links, gathered as
# the areas are declared, so that `include_fence` can check that a file only
# includes headers of its own area, of core, or of an area it links.
function(kelvanor_fence_area area dirs links test_links)
    file(RELATIVE_PATH home ${KELVANOR_SRC} ${CMAKE_CURRENT_SOURCE_DIR})
    set(folders ${home})
    foreach(dir ${dirs})
        list(APPEND folders ${home}/${dir})
    endforeach()
    list(FILTER links INCLUDE REGEX "^kelvanor_")
    list(FILTER test_links INCLUDE REGEX "^kelvanor_")
    foreach(var folders links test_links)
        list(JOIN ${var} "," ${var})
        if(NOT ${var})
            set(${var} "-")
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KELVANOR_FENCE
        "kelvanor_${area} ${folders} ${links} ${test_links}")
endfunction()

# Writes the gathered areas, one line each ("library folders links
# test-links", lists joined by commas, "-" for none), and registers the check.
function(kelvanor_include_fence_test)
    get_property(areas GLOBAL PROPERTY KELVANOR_FENCE)
    set(text "")
    foreach(line ${areas})
        string(APPEND text "${line}\n")
    endforeach()
    set(map ${CMAKE_BINARY_DIR}/include-fence.txt)
    file(WRITE ${map} "${text}")
    find_program(NODE_PROGRAM node REQUIRED)
    add_test(NAME include_fence
        COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/scripts/check-include-fence.mjs ${map}
            ${KELVANOR_SRC})
    set_tests_properties(include_fence PROPERTIES LABELS "lint")
    # The fence itself, on a fixture: a feature file or a core file including a
    # POSIX header is refused, while a test file and the platform's own file
    # are not.
    set(fixture ${CMAKE_SOURCE_DIR}/desktop/tests/fixtures/include-fence)
    add_test(NAME include_fence_refuses_system_headers
        COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/scripts/check-include-fence.mjs
            ${fixture}/map.txt ${fixture}/src)
    set_tests_properties(include_fence_refuses_system_headers PROPERTIES LABELS "lint"
        PASS_REGULAR_EXPRESSION "feature/reads_directly.cpp:3: <fcntl.h> is a system header"
        FAIL_REGULAR_EXPRESSION "plants_a_link_test|platform/file_io.cpp|folders checked")
    add_test(NAME include_fence_keeps_core_pure
        COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/scripts/check-include-fence.mjs
            ${fixture}/map.txt ${fixture}/src)
    set_tests_properties(include_fence_keeps_core_pure PROPERTIES LABELS "lint"
        PASS_REGULAR_EXPRESSION "core/pure_text.cpp:3: <unistd.h> is a system header"
        FAIL_REGULAR_EXPRESSION "folders checked")
endfunction()
