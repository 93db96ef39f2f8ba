// SPDX-License-Identifier: MIT
#include "BenchRunner.h"

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
