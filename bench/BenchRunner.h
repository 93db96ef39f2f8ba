// SPDX-License-Identifier: MIT
#ifndef BENCHRUNNER_H
#define BENCHRUNNER_H

// Runs the benchmarks the command line names on the GUI thread of a
// QApplication, where hosts call the library; the exit code of main.
int runBenchmarks(int argc, char **argv);

#endif // BENCHRUNNER_H
