// SPDX-License-Identifier: MIT
// The host kit's JSC_useGenerationalGC=false beside QtWebKit's own setting,
// in a plain QWebPage: script time of a mixed workload and of one that keeps
// a large heap alive while it allocates. The engine reads the variable once
// per process, so each run of a script is a child process of this program
// (its time is the script's alone, not the start-up), with the variable set
// one way or the other: GC<workload>/bare is QtWebKit's default
// (generational), GC<workload>/kit what the host kit sets.

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char childOption[] = "--gc-child";

// Objects, strings and property maps made and dropped, as a script-heavy page does.
const char mixedScript[] = R"(
var total = 0;
for (var round = 0; round < 20; ++round) {
    var items = [];
    for (var i = 0; i < 50000; ++i)
        items.push({ i: i, text: 'item' + i, pair: [i, i + 1] });
    items.sort(function (a, b) { return b.i - a.i; });
    var text = '';
    for (var j = 0; j < 20000; ++j)
        text += String.fromCharCode(97 + j % 26);
    var map = {};
    for (var k = 0; k < 20000; ++k)
        map['k' + k] = k;
    total += items.length + text.length;
}
total;
)";

// A large heap that stays alive (a page's model) while short-lived objects come and go.
const char liveHeapScript[] = R"(
var kept = [];
for (var i = 0; i < 1500000; ++i)
    kept.push({ i: i, text: null });
var total = 0;
for (var r = 0; r < 3000000; ++r) {
    var o = { r: r, list: [r] };
    total += o.list[0] & 1;
}
kept.length + total;
)";

const char *scriptNamed(const char *name)
{
    return std::strcmp(name, "live-heap") == 0 ? liveHeapScript : mixedScript;
}

// In the child: runs the script once in a fresh page, prints its milliseconds.
int runChild(int argc, char **argv, const char *workload)
{
    QApplication app(argc, argv);
    QWebPage page;
    page.settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page.mainFrame()->setHtml(QStringLiteral("<html><body></body></html>"));
    QElapsedTimer timer;
    timer.start();
    page.mainFrame()->evaluateJavaScript(QString::fromLatin1(scriptNamed(workload)));
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    return 0;
}

void runScript(benchmark::State &state, const char *workload, bool fullOnly)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JSC_useGenerationalGC"), fullOnly ? QStringLiteral("false") : QStringLiteral("true"));
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QLatin1String(childOption), QLatin1String(workload) });
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(child.readAllStandardOutput().trimmed().toLongLong() / 1e6);
    }
}

void GCMixed_bare(benchmark::State &state) { runScript(state, "mixed", false); }
void GCMixed_kit(benchmark::State &state) { runScript(state, "mixed", true); }
void GCLiveHeap_bare(benchmark::State &state) { runScript(state, "live-heap", false); }
void GCLiveHeap_kit(benchmark::State &state) { runScript(state, "live-heap", true); }

} // namespace

BENCHMARK(GCMixed_bare)->Name("GCMixed/bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GCMixed_kit)->Name("GCMixed/kit")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GCLiveHeap_bare)->Name("GCLiveHeap/bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GCLiveHeap_kit)->Name("GCLiveHeap/kit")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], childOption) == 0)
        return runChild(argc, argv, argv[2]);
    return runBenchmarks(argc, argv);
}
