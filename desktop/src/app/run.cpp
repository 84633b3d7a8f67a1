#include "app/run.hpp"

#include <cstdio>

namespace kelvanor {

int run(int, char**) {
    std::fputs("Kelvanor Local Tarvelo: la fenêtre n'est pas encore construite.\n", stderr);
    return 101;
}

} // namespace kelvanor
