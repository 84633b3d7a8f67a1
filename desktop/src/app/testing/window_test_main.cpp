// The window with test-only commands added, for the end-to-end tests. Never
// installed: the shipped program is built from main.cpp alone.
#include "app/run.hpp"
#include "app/testing/test_commands.hpp"

int main(int argc, char** argv) {
    return kelvanor::run_with(
        argc, argv,
        {.commands = &kelvanor::testing::register_test_commands,
         .on_refused_navigation = &kelvanor::testing::record_refused_navigation});
}
