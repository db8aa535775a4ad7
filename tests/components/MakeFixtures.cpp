// The test run's fixture step: makes every media fixture once, into the folder it is given, before
// the test programs start (tests/CMakeLists.txt), so no test process starts ffmpeg for them.

#include "tests/components/Fixtures.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!vidlume::test::MakeAllFixtures(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
