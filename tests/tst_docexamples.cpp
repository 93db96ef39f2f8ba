// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWebKit/QWebSettings>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

// Runs every JavaScript example of the Markdown files in docs/ from the host
// page api.md shows (its first html block), one fresh host page and view per
// example, and checks each value an example states with a trailing
// "// → value".
//
// The examples are written for a host author, so the test bends the world
// rather than the examples: http://example.org/ is this test's server (the
// view's HTTP proxy points at it), and /home/kiosk/ is a temporary directory.

namespace {

const QString kioskHome = QStringLiteral("/home/kiosk/");
const QString arrow = QStringLiteral("// \u2192");
const int exampleTimeoutMs = 10000;

struct CodeBlock {
    QString doc;         // file name
    int line = 0;        // line of the opening fence
    QString language;
    QStringList lines;
};

QList<CodeBlock> codeBlocks(const QString &doc, const QString &markdown)
{
    QList<CodeBlock> blocks;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    CodeBlock *open = nullptr;
    QString fence;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (!open) {
            if (!trimmed.startsWith(QLatin1String("```")))
                continue;
            fence = lines.at(i).left(lines.at(i).indexOf(QLatin1String("```")));
            const QStringList words = trimmed.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            blocks.append(CodeBlock());
            open = &blocks.last();
            open->doc = doc;
            open->line = i + 1;
            open->language = words.isEmpty() ? QString() : words.first();
        } else if (trimmed == QLatin1String("```")) {
            open = nullptr;
        } else {
            // Blocks inside list items are indented with their item.
            const QString &text = lines.at(i);
            open->lines.append(text.startsWith(fence) ? text.mid(fence.size()) : text);
        }
    }
    return blocks;
}

bool isJavaScript(const CodeBlock &block)
{
    return block.language == QLatin1String("js") || block.language == QLatin1String("javascript");
}

// Index just past the parenthesis that closes the one at `open`, skipping
// string literals; -1 when it is not closed on this line.
int closingParen(const QString &code, int open)
{
    int depth = 0;
    QChar quote;
    for (int i = open; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The line with its stated value checked: what it logs, else what it
// assigns, else the value of its expression statement.
QString checkedLine(const QString &code, int id)
{
    const QString check = QStringLiteral("qxdoc.check(%1, ").arg(id);
    static const QRegularExpression logCall(QStringLiteral("\\blog\\("));
    const QRegularExpressionMatch log = logCall.match(code);
    if (log.hasMatch()) {
        const int open = log.capturedEnd() - 1;
        const int close = closingParen(code, open);
        if (close > 0)
            return code.left(open + 1) + check + code.mid(open + 1, close - open - 2) + QLatin1String("))") + code.mid(close);
    }
    static const QRegularExpression assignment(QStringLiteral("^(\\s*[^=]*[^=!<>+\\-*/%&|^])=([^=>].*);\\s*$"));
    const QRegularExpressionMatch assigned = assignment.match(code);
    if (assigned.hasMatch())
        return assigned.captured(1) + QLatin1Char('=') + check + assigned.captured(2) + QLatin1String(");");
    static const QRegularExpression statement(QStringLiteral("^(\\s*)(.*);\\s*$"));
    const QRegularExpressionMatch expression = statement.match(code);
    if (expression.hasMatch())
        return expression.captured(1) + check + expression.captured(2) + QLatin1String(");");
    return QString();
}

struct Example {
    QString script;               // the example, instrumented
    QList<QPair<QString, QString>> checks; // file:line and stated values
    QString problem;
};

Example instrument(const CodeBlock &block)
{
    Example example;
    QStringList out;
    for (int i = 0; i < block.lines.size(); ++i) {
        QString line = block.lines.at(i);
        const int at = line.lastIndexOf(arrow);
        if (at >= 0) {
            const QString where = QStringLiteral("%1:%2").arg(block.doc).arg(block.line + 1 + i);
            const QString stated = line.mid(at + arrow.size()).trimmed();
            line = checkedLine(line.left(at), example.checks.size());
            if (line.isEmpty() || stated.isEmpty()) {
                example.problem = where + QLatin1String(": cannot tell what the stated value is of");
                return example;
            }
            example.checks.append(qMakePair(where, stated));
        }
        out.append(line);
    }
    example.script = out.join(QLatin1Char('\n'));
    return example;
}

// Records the checks of one example; a value is compared by its JSON text,
// with object keys sorted and the temporary home shown as /home/kiosk/.
const char checkerScript[] = R"(
window.qxdoc = {
    home: '', stated: [], runs: [], failures: [], errors: [],
    show: function (value) {
        if (value === undefined)
            return 'undefined';
        var text;
        try {
            text = JSON.stringify(value, function (key, v) {
                if (!v || typeof v !== 'object' || Array.isArray(v))
                    return v;
                var sorted = {};
                Object.keys(v).sort().forEach(function (k) { sorted[k] = v[k]; });
                return sorted;
            });
        } catch (e) {
            text = String(value);
        }
        return qxdoc.home ? text.split(qxdoc.home).join('/home/kiosk/') : text;
    },
    check: function (id, value) {
        var stated = qxdoc.stated[id], run = qxdoc.runs[id]++;
        var want = stated.values[Math.min(run, stated.values.length - 1)];
        if (qxdoc.show(value) !== qxdoc.show(want))
            qxdoc.failures.push(stated.where + ': run ' + (run + 1) + ' gave ' + qxdoc.show(value)
                                + ', the example states ' + qxdoc.show(want));
        return value;
    },
    pending: function () {
        return qxdoc.stated.filter(function (s, id) { return qxdoc.runs[id] < s.values.length; })
                .map(function (s, id) { return s.where + ' ran ' + qxdoc.runs[id] + ' time(s)'; });
    },
    run: function (code) {
        try {
            (0, eval)(code);
            return '';
        } catch (e) {
            return String(e) + (e.line ? ' at example line ' + e.line : '');
        }
    }
};
window.addEventListener('error', function (e) { qxdoc.errors.push(e.message + ' at example line ' + e.lineno); });
)";

} // namespace

class tst_DocExamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void examples_data();
    void examples();
    void signalSignatures();

private:
    QList<CodeBlock> m_blocks;
    QString m_hostPage;
    TestHttpServer m_server;
};

void tst_DocExamples::initTestCase()
{
    const QDir docs(QStringLiteral(QXTEST_DOC_DIR));
    for (const QString &name : docs.entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name)) {
        QFile doc(docs.filePath(name));
        QVERIFY2(doc.open(QIODevice::ReadOnly), qPrintable(doc.fileName()));
        m_blocks.append(codeBlocks(name, QString::fromUtf8(doc.readAll())));
    }
    QVERIFY(m_server.listen());

    // What the examples load from http://example.org/, unless a doc shows the page.
    m_server.setRoute("/", "<!DOCTYPE html><html><head><title>Example</title></head>"
                           "<body><h1>Example</h1><a href=\"/about.html\">About</a></body></html>");
    m_server.setRoute("/about.html", "<!DOCTYPE html><html><head><title>About</title></head>"
                                     "<body><p>About this site</p></body></html>");
    m_server.setRoute("/favicon.ico", TestHttpServer::solidPng(Qt::blue, 16), "image/png");
    TestHttpServer::Response pdf;
    pdf.contentType = "application/pdf";
    pdf.body = "%PDF-1.4\n%%EOF\n";
    pdf.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    m_server.setRoute("/report.pdf", pdf);

    // The first html block of api.md is the host page; one whose first line is
    // a comment naming an http://example.org/ address is the page served there.
    static const QRegularExpression servedAt(QStringLiteral("^<!--\\s*http://example\\.org(/\\S*)\\s*-->$"));
    QMap<QString, QString> servedBy;
    for (const CodeBlock &block : qAsConst(m_blocks)) {
        if (block.language != QLatin1String("html") || block.lines.isEmpty())
            continue;
        const QRegularExpressionMatch served = servedAt.match(block.lines.first().trimmed());
        if (served.hasMatch()) {
            // Two pages at one address: one doc's example would get the other's.
            const QString where = block.doc + QLatin1Char(':') + QString::number(block.line);
            QVERIFY2(!servedBy.contains(served.captured(1)),
                     qPrintable(where + QLatin1String(" serves ") + served.captured(1) + QLatin1String(", as ")
                                + servedBy.value(served.captured(1)) + QLatin1String(" does")));
            servedBy.insert(served.captured(1), where);
            m_server.setRoute(served.captured(1).toUtf8(), block.lines.mid(1).join(QLatin1Char('\n')).toUtf8());
        }
        else if (m_hostPage.isEmpty() && block.doc == QLatin1String("api.md"))
            m_hostPage = block.lines.join(QLatin1Char('\n'));
    }
    QVERIFY2(m_hostPage.contains(QLatin1String("id=\"browser\"")), "the first html block of api.md is the examples' host page");
}

void tst_DocExamples::examples_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("code");
    for (const CodeBlock &block : qAsConst(m_blocks)) {
        if (isJavaScript(block))
            QTest::newRow(qPrintable(QStringLiteral("%1:%2").arg(block.doc).arg(block.line)))
                    << block.doc << block.line << block.lines.join(QLatin1Char('\n'));
    }
}

void tst_DocExamples::examples()
{
    QFETCH(QString, doc);
    QFETCH(int, line);
    QFETCH(QString, code);
    const QString where = QStringLiteral("%1:%2").arg(doc).arg(line);

    CodeBlock block;
    block.doc = doc;
    block.line = line;
    block.lines = code.split(QLatin1Char('\n'));
    const Example example = instrument(block);
    QVERIFY2(example.problem.isEmpty(), qPrintable(example.problem));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString homePath = home.path() + QLatin1Char('/');
    QFile start(homePath + QLatin1String("start.html"));
    QVERIFY(start.open(QIODevice::WriteOnly));
    start.write("<!DOCTYPE html><html><head><title>Start</title></head><body><p>Kiosk start page</p></body></html>");
    start.close();
    QVERIFY(QFile::copy(QStringLiteral(QXWEBKIT_TEST_SOURCE_DIR "/data/spinner.gif"), homePath + QLatin1String("spinner.gif")));

    // A box nobody answers would hold the test for ever.
    QStringList boxes;
    QTimer boxWatch;
    connect(&boxWatch, &QTimer::timeout, this, [&boxes] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            const QMessageBox *box = qobject_cast<QMessageBox *>(modal);
            boxes.append(box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
            modal->close();
        }
    });
    boxWatch.start(20);

    // Process-wide: no example inherits another's icon database.
    QWebSettings::setIconDatabasePath(QString());

    TestHost host;
    QVERIFY(host.startWithHtml(m_hostPage));
    QVERIFY(host.waitFor(QStringLiteral("typeof document.getElementById('browser').nav === 'function'")));
    QObject *view = host.view();
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view, "httpProxy", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                      Q_ARG(int, m_server.port())));

    host.js(QString::fromUtf8(checkerScript));
    host.js(QStringLiteral("qxdoc.home = %1").arg(TestHost::jsString(homePath)));
    for (const auto &check : example.checks) {
        const QVariant read = host.js(QStringLiteral(
                "(function () { try { qxdoc.stated.push({ where: %1, values: eval('[' + %2 + ']') }); qxdoc.runs.push(0); return true; }"
                " catch (e) { return false; } })()").arg(TestHost::jsString(check.first), TestHost::jsString(check.second)));
        QVERIFY2(read.toBool(), qPrintable(QStringLiteral("%1: the stated value %2 is no JavaScript value")
                                                   .arg(check.first).arg(check.second)));
    }

    QString script = example.script;
    script.replace(kioskHome, homePath);
    const QString thrown = host.js(QStringLiteral("qxdoc.run(%1)").arg(TestHost::jsString(script))).toString();
    QVERIFY2(thrown.isEmpty(), qPrintable(QStringLiteral("%1: the example throws %2").arg(where, thrown)));

    QElapsedTimer timer;
    timer.start();
    while (host.js(QStringLiteral("qxdoc.pending().length")).toInt() > 0 && timer.elapsed() < exampleTimeoutMs)
        QTest::qWait(10);
    // Runs that follow at once must hold as well.
    QTest::qWait(100);

    const QStringList failures = host.js(QStringLiteral("qxdoc.failures.concat(qxdoc.errors)")).toStringList();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
    const QStringList pending = host.js(QStringLiteral("qxdoc.pending()")).toStringList();
    QVERIFY2(pending.isEmpty(), qPrintable(QStringLiteral("not all stated values came within %1 s: %2")
                                                   .arg(exampleTimeoutMs / 1000).arg(pending.join(QLatin1String("; ")))));
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("%1: a dialog box opened: %2").arg(where, boxes.join(QLatin1String("; ")))));
}

// host-side.md lists the signatures a C++ host connects to.
void tst_DocExamples::signalSignatures()
{
    QStringList listed;
    for (const CodeBlock &block : qAsConst(m_blocks)) {
        if (block.doc == QLatin1String("host-side.md") && block.language == QLatin1String("text")
            && block.lines.value(0).startsWith(QLatin1String("onLinkClicked(")))
            listed = block.lines;
    }
    QVERIFY2(!listed.isEmpty(), "host-side.md lists no signal signatures");

    TestHost host;
    QVERIFY(host.start());
    const QMetaObject *meta = host.view()->metaObject();
    QStringList signatures;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            signatures.append(QString::fromLatin1(meta->method(i).methodSignature()));
    }
    QCOMPARE(listed, signatures);
}

QTEST_MAIN(tst_DocExamples)
#include "tst_docexamples.moc"
