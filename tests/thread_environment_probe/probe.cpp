// A program with the start-up of floxa3 and floxa3-batch that prints what its
// OpenMP runtime was started with: the spin setting, the marker and the
// arguments it was given.
#include <cstdio>
#include <cstdlib>

#include "apps/thread_environment.h"

int main(int argc, char** argv) {
    settleThreadEnvironment(argv);
    const char* spin = std::getenv("GOMP_SPINCOUNT");
    const char* marker = std::getenv(ThreadSettingsMarker);
    std::printf("GOMP_SPINCOUNT=%s marker=%s args=", spin ? spin : "(none)", marker ? marker : "(none)");
    for (int a = 1; a < argc; ++a) std::printf("%s%s", a > 1 ? "," : "", argv[a]);
    std::printf("\n");
    return 3;
}
