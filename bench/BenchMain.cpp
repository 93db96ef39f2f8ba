// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

// Every benchmark runs on the GUI thread of a QApplication, where hosts call the library.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
