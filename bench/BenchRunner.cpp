// SPDX-License-Identifier: MIT
#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

int runBenchmarks(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
