// SPDX-License-Identifier: MIT
// What the request rules cost a request: a real HTTP request to a local
// server through a plain QNetworkAccessManager (bare), through the view's
// manager without rules (norules), with 10,000 blocked hosts (hosts10000) and
// with those and 10 URL patterns (hosts10000patterns10); and the rules'
// decision alone, for a request no rule blocks. Figures are named
// <figure>/bare and <figure>/<variant> so that scripts/bench.sh prints ratios.

#include "TestHttpServer.h"
#include <QxNetworkAccessManager.h>
#include <QxRequestRules.h>

#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace {

enum class Rules {

    None,

    Hosts,

    HostsAndPatterns,

};
void fill(QxRequestRules &rules, Rules kind)
{
    if (kind == Rules::None)
        return;
    for (int i = 0; i < 10000; ++i)
        rules.blockHost(QStringLiteral("ads%1.tracker%2.example").arg(i).arg(i % 97));
    if (kind == Rules::HostsAndPatterns) {
        for (int i = 0; i < 10; ++i)
            rules.blockUrl(QStringLiteral("*://*/banner%1/*").arg(i));
    }
}

void Request(benchmark::State &state, bool qx, Rules kind)
{
    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    server.setRoute("/item.js", "var x = 1;", "application/javascript");
    std::unique_ptr<QNetworkAccessManager> manager;
    if (qx) {
        auto *ours = new QxNetworkAccessManager;
        fill(ours->requestRules(), kind);
        manager.reset(ours);
    } else {
        manager.reset(new QNetworkAccessManager);
    }
    QNetworkRequest request(QUrl(server.url(QStringLiteral("/item.js"))));
    request.setRawHeader("Accept", "*/*");
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(manager->get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError || reply->readAll() != "var x = 1;")
            state.SkipWithError("reply failed");
    }
}

void Decide(benchmark::State &state, Rules kind)
{
    QxRequestRules rules;
    fill(rules, kind);
    QNetworkRequest request(QUrl(QStringLiteral("https://static.cdn.news.example/assets/2027/app.js?v=41")));
    request.setRawHeader("Accept", "*/*");
    for (auto _ : state) {
        const QxRequestRules::Decision decision = rules.decide(request);
        benchmark::DoNotOptimize(decision);
        if (!decision.blockedBy.isEmpty())
            state.SkipWithError("blocked");
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Request/bare", Request, false, Rules::None)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Request/norules", Request, true, Rules::None)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Request/hosts10000", Request, true, Rules::Hosts)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Request/hosts10000patterns10", Request, true, Rules::HostsAndPatterns)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Decide/bare", Decide, Rules::None)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("Decide/hosts10000", Decide, Rules::Hosts)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("Decide/hosts10000patterns10", Decide, Rules::HostsAndPatterns)
            ->Unit(benchmark::kNanosecond);
    return true;
}();

} // namespace
