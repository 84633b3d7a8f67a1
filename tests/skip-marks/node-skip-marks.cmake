# What CTest reads of node's summary (see tests/CMakeLists.txt): the skip
# pattern matches a run that skipped a test and failed none, and never one
# that failed. Run with node's own options, on this machine's node, so a
# summary worded otherwise shows here rather than as skips that pass.
# cmake -DNODE=<node> -DOPTIONS=<options> -DFIXTURE=<one-skip.mjs> -DMARK=<pattern> -P ...
function(run_node out_status out_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${NODE} ${OPTIONS} ${FIXTURE}
        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_node(status text SKIP_MARKS_NOTHING=1)
if(NOT status EQUAL 0 OR NOT text MATCHES "${MARK}")
    message(FATAL_ERROR "a skip beside a passing test is not marked skipped:\n${text}")
endif()

run_node(status text SKIP_MARKS_FAIL=1)
if(status EQUAL 0 OR text MATCHES "${MARK}")
    message(FATAL_ERROR "a skip beside a failing test hides the failure:\n${text}")
endif()
