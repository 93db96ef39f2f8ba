// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

#include <functional>

namespace {

const QString titleCaption = QStringLiteral("提 示");
const QString okCaption = QStringLiteral("确 定");
const QString cancelCaption = QStringLiteral("取 消");

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QStringList captions;
};

// Plays the user in front of the screen: while a script waits in alert,
// confirm or a file input, the dialog runs its own event loop, and this
// driver's timer fires inside it to look at and answer the open dialog.
class ModalDriver : public QObject
{
public:
    // Called at every tick while a message box is open and unanswered
    // (firstSight on the first of them). It returns the caption to press, "<close>" to close the box by its window, or an
    // empty string to leave it open for now (the driver asks again at the
    // next tick).
    using BoxAnswer = std::function<QString(QMessageBox *box, bool firstSight)>;
    // Called once for every file dialog; it accepts or rejects it.
    using FileAnswer = std::function<void(QFileDialog *dialog)>;

    explicit ModalDriver(BoxAnswer boxAnswer = pressAlways(okCaption), FileAnswer fileAnswer = rejectFiles())
        : m_boxAnswer(std::move(boxAnswer))
        , m_fileAnswer(std::move(fileAnswer))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::tick);
        m_timer.start(5);
    }

    static BoxAnswer pressAlways(const QString &caption)
    {
        return [caption](QMessageBox *, bool) { return caption; };
    }
    static FileAnswer rejectFiles()
    {
        return [](QFileDialog *dialog) { dialog->reject(); };
    }

    QList<SeenBox> boxes;
    QList<QStringList> fileDialogs; // files each file dialog proposed when it opened
    bool stuck = false;

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("qxtestAnswered").toBool())
            return;
        // A dialog nobody answers would leave the test waiting for ever.
        const int ticks = modal->property("qxtestTicks").toInt() + 1;
        modal->setProperty("qxtestTicks", ticks);
        if (ticks > 1000) {
            stuck = true;
            modal->setProperty("qxtestAnswered", true);
            modal->close();
            return;
        }
        if (QMessageBox *box = qobject_cast<QMessageBox *>(modal)) {
            const bool first = ticks == 1;
            if (first) {
                SeenBox seen { box->windowTitle(), box->text(), box->icon(), {} };
                for (QAbstractButton *button : box->buttons())
                    seen.captions.append(button->text());
                seen.captions.sort();
                boxes.append(seen);
            }
            const QString press = m_boxAnswer(box, first);
            if (press.isEmpty())
                return;
            box->setProperty("qxtestAnswered", true);
            if (press == QLatin1String("<close>")) {
                box->close();
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == press) {
                    button->click();
                    return;
                }
            }
            box->close();
        } else if (QFileDialog *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->setProperty("qxtestAnswered", true);
            fileDialogs.append(dialog->selectedFiles());
            m_fileAnswer(dialog);
        }
    }

    BoxAnswer m_boxAnswer;
    FileAnswer m_fileAnswer;
    QTimer m_timer;
};

const char fileInputPage[] =
        "<body style=\"margin:0\"><input id=\"f\" type=\"file\" "
        "style=\"position:absolute;left:20px;top:20px;width:300px;height:40px\"></body>";

} // namespace

class tst_Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInBoxes_data();
    void builtInBoxes();
    void builtInPrompt_data();
    void builtInPrompt();
    void hooksAnswerSilently();
    void hookedConfirmStoredText_data();
    void hookedConfirmStoredText();
    void hookedChooser_data();
    void hookedChooser();
    void systemOffPersists();
    void messageReplacesBoxText();
    void baseChooserGetsProposedName();
    void chooserOfSeveralFiles();
    void dialogFromInsideHandler();
    void dialogWhileBoxOpen();
    void alertLoopUnderHook();
    void hookedPrompt_data();
    void hookedPrompt();
    void promptAnsweredInHandler_data();
    void promptAnsweredInHandler();
    void promptIgnoresFlagsSetForAlerts();

private:
    bool startHost(TestHost &host);
    bool loadFileInput(TestHost &host);
    // Clicks the page's file input and returns the name of the file it holds
    // afterwards (empty when none).
    QString chooseByClick(TestHost &host);

    QTemporaryDir m_files;
    QString m_first;
    QString m_second;
};

void tst_Dialogs::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_first = m_files.filePath(QStringLiteral("first.txt"));
    m_second = m_files.filePath(QStringLiteral("second file.txt"));
    for (const QString &path : { m_first, m_second }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

bool tst_Dialogs::startHost(TestHost &host)
{
    return host.start(1, 640, 400);
}

bool tst_Dialogs::loadFileInput(TestHost &host)
{
    return host.runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(QString::fromLatin1(fileInputPage))));
}

QString tst_Dialogs::chooseByClick(TestHost &host)
{
    if (!host.clickElement(QStringLiteral("document.getElementById('f')")))
        return QStringLiteral("<no click>");
    return host.viewJs(QStringLiteral("var f = document.getElementById('f'); f.files.length ? f.files[0].name : ''"))
            .toString();
}

void tst_Dialogs::builtInBoxes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QVariant>("result");

    const QString text = QStringLiteral("Grüße, 世界 <b>&amp;</b>");
    QStringList both { cancelCaption, okCaption };
    both.sort();
    QTest::newRow("alert") << QStringLiteral("alert(%1); 'back'") << okCaption << text
                           << int(QMessageBox::Information) << QStringList { okCaption } << QVariant(QStringLiteral("back"));
    QTest::newRow("alert closed") << QStringLiteral("alert(%1); 'back'") << QStringLiteral("<close>") << text
                                  << int(QMessageBox::Information) << QStringList { okCaption } << QVariant(QStringLiteral("back"));
    QTest::newRow("confirm ok") << QStringLiteral("confirm(%1)") << okCaption << text
                                << int(QMessageBox::Question) << both << QVariant(true);
    QTest::newRow("confirm cancel") << QStringLiteral("confirm(%1)") << cancelCaption << text
                                    << int(QMessageBox::Question) << both << QVariant(false);
    QTest::newRow("confirm closed") << QStringLiteral("confirm(%1)") << QStringLiteral("<close>") << text
                                    << int(QMessageBox::Question) << both << QVariant(false);
    QTest::newRow("confirm empty text") << QStringLiteral("confirm(%1)") << okCaption << QString()
                                        << int(QMessageBox::Question) << both << QVariant(true);
}

void tst_Dialogs::builtInBoxes()
{
    QFETCH(QString, script);
    QFETCH(QString, press);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(QStringList, captions);
    QFETCH(QVariant, result);

    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver(ModalDriver::pressAlways(press));
    const QVariant answer = host.viewJs(script.arg(TestHost::jsString(text)));
    QVERIFY(!driver.stuck);
    QCOMPARE(driver.boxes.size(), 1);
    const SeenBox &box = driver.boxes.first();
    QCOMPARE(box.title, titleCaption);
    QCOMPARE(box.text, text);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.captions, captions);
    QCOMPARE(answer, result);
    // With no handler answering, the signal still reaches the host page.
    const QString signal = script.startsWith(QLatin1String("alert")) ? QStringLiteral("onAlert") : QStringLiteral("onConfirm");
    QCOMPARE(host.js(QStringLiteral("qxtest.count('%1', 'v0')").arg(signal)).toInt(), 1);
    QCOMPARE(host.js(QStringLiteral("qxtest.last('%1', 'v0').args[1]").arg(signal)).toString(), text);
    QVERIFY(host.js(QStringLiteral("qxtest.last('%1', 'v0').sameSender").arg(signal)).toBool());
}

void tst_Dialogs::builtInPrompt_data()
{
    QTest::addColumn<QString>("typed");     // null: cancelled
    QTest::addColumn<QString>("result");

    QTest::newRow("a text typed") << QStringLiteral("Kiosk") << QStringLiteral("\"Kiosk\"");
    QTest::newRow("the proposed text") << QStringLiteral("guest") << QStringLiteral("\"guest\"");
    QTest::newRow("an empty text") << QStringLiteral("") << QStringLiteral("\"\"");
    QTest::newRow("cancelled") << QString() << QStringLiteral("null");
}

// No hook and no signal: prompt() opens QtWebKit's input box and the page's
// script waits in it until the user answers.
void tst_Dialogs::builtInPrompt()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);

    TestHost host;
    QVERIFY(startHost(host));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<title>t</title>', 'http://kiosk.example/')")));
    QString title;
    QString label;
    QString proposed;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        QInputDialog *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        title = dialog->windowTitle();
        label = dialog->labelText();
        proposed = dialog->textValue();
        if (typed.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(typed);
            dialog->accept();
        }
    });
    answer.start(10);
    host.js(QStringLiteral("qxtest.clear()"));
    QCOMPARE(host.viewJs(QStringLiteral("JSON.stringify(prompt('Your name & title?', 'guest'))")).toString(), result);
    QVERIFY(!answer.isActive());
    QCOMPARE(title, QStringLiteral("JavaScript Prompt - kiosk.example"));
    QCOMPARE(label, QStringLiteral("Your name && title?"));
    QCOMPARE(proposed, QStringLiteral("guest"));
    QCOMPARE(host.js(QStringLiteral("qxtest.events.length")).toInt(), 0);
}

void tst_Dialogs::hooksAnswerSilently()
{
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    QVERIFY(host.js(QStringLiteral("v0.getAlertMsg()")).toString().isEmpty());
    QVERIFY(host.js(QStringLiteral("v0.getConfirmMsg()")).toString().isEmpty());

    host.js(QStringLiteral("v0.setHookAlert(true); v0.setHookConfirm(true); v0.setConfirmReturn(true)"));
    QCOMPARE(host.viewJs(QStringLiteral("alert('one'); alert('two'); 'done'")).toString(), QStringLiteral("done"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("two"));
    QCOMPARE(host.viewJs(QStringLiteral("[confirm('first'), confirm('second')]")).toList(),
             (QVariantList { true, true }));
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("second"));
    host.js(QStringLiteral("v0.setConfirmReturn(false, '')"));
    QCOMPARE(host.viewJs(QStringLiteral("confirm('third')")), QVariant(false));
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("third"));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onAlert') + qxtest.count('onConfirm')")).toInt(), 0);
    QVERIFY(driver.boxes.isEmpty());

    // Unhooking brings the box back; the stored text still follows every alert.
    host.js(QStringLiteral("v0.setHookAlert(false)"));
    host.viewJs(QStringLiteral("alert('shown')"));
    QCOMPARE(driver.boxes.size(), 1);
    QCOMPARE(driver.boxes.first().text, QStringLiteral("shown"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("shown"));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onAlert')")).toInt(), 1);
}

void tst_Dialogs::hookedConfirmStoredText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hooked");

    QTest::newRow("empty text answers every confirm") << QString() << true;
    QTest::newRow("same text") << QStringLiteral("Delete it?") << true;
    QTest::newRow("other text asks the host") << QStringLiteral("Something else?") << false;
    QTest::newRow("case differs") << QStringLiteral("delete it?") << false;
}

void tst_Dialogs::hookedConfirmStoredText()
{
    QFETCH(QString, stored);
    QFETCH(bool, hooked);

    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    // The hook answers true; a host handler, when asked, answers false.
    host.js(QStringLiteral("qxtest.handlers.onConfirm = function (sender, e, msg) { e.system(false); e.retBool(false); };"
                           "v0.setHookConfirm(true); v0.setConfirmReturn(true, %1)").arg(TestHost::jsString(stored)));
    QCOMPARE(host.viewJs(QStringLiteral("confirm('Delete it?')")).toBool(), hooked);
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onConfirm', 'v0')")).toInt(), hooked ? 0 : 1);
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("Delete it?"));
    QVERIFY(driver.boxes.isEmpty());
}

void tst_Dialogs::hookedChooser_data()
{
    QTest::addColumn<bool>("withPath");
    QTest::newRow("path") << true;
    QTest::newRow("empty path") << false;
}

void tst_Dialogs::hookedChooser()
{
    QFETCH(bool, withPath);
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    QVERIFY(loadFileInput(host));
    host.js(QStringLiteral("v0.setHookChooseFile(true, %1)").arg(TestHost::jsString(withPath ? m_second : QString())));
    QCOMPARE(chooseByClick(host), withPath ? QFileInfo(m_second).fileName() : QString());
    if (withPath) {
        // Every later input gets the same answer.
        host.js(QStringLiteral("v0.setHookChooseFile(true, %1)").arg(TestHost::jsString(m_first)));
        QCOMPARE(chooseByClick(host), QFileInfo(m_first).fileName());
    }
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onChooseFile')")).toInt(), 0);
    QVERIFY(driver.boxes.isEmpty());
    QVERIFY(driver.fileDialogs.isEmpty());
}

void tst_Dialogs::systemOffPersists()
{
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    QVERIFY(loadFileInput(host));
    host.js(QStringLiteral(
            "var answers = {};"
            "qxtest.handlers.onAlert = function (sender, e, msg) {"
            "  if (msg === 'off') e.system(false);"
            "  if (msg === 'on') e.system(true);"
            "};"
            "qxtest.handlers.onConfirm = function (sender, e, msg) {"
            "  if (msg in answers) e.retBool(answers[msg]);"
            "};"
            "qxtest.handlers.onChooseFile = function (sender, e, oldFile) {"
            "  if (window.pick !== undefined) e.message(window.pick);"
            "};"));

    host.viewJs(QStringLiteral("alert('off'); alert('later')"));
    QVERIFY(driver.boxes.isEmpty());
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onAlert')")).toInt(), 2);

    // The flag set during one alert also silences confirms: the answer is the
    // last one a handler gave, false before any.
    QCOMPARE(host.viewJs(QStringLiteral("confirm('unanswered')")), QVariant(false));
    host.js(QStringLiteral("answers['yes'] = true"));
    QCOMPARE(host.viewJs(QStringLiteral("confirm('yes')")), QVariant(true));
    QCOMPARE(host.viewJs(QStringLiteral("confirm('unanswered again')")), QVariant(true));
    host.js(QStringLiteral("answers['no'] = false"));
    QCOMPARE(host.viewJs(QStringLiteral("confirm('no')")), QVariant(false));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onConfirm')")).toInt(), 4);
    QVERIFY(driver.boxes.isEmpty());

    // ... and file choices: the answer is the callback's message, which starts
    // as the proposed name (none here) and which the handler may replace.
    QCOMPARE(chooseByClick(host), QString());
    host.js(QStringLiteral("window.pick = %1").arg(TestHost::jsString(m_first)));
    QCOMPARE(chooseByClick(host), QFileInfo(m_first).fileName());
    // An empty answer is a cancelled choice: the input keeps what it holds.
    host.js(QStringLiteral("window.pick = ''"));
    QCOMPARE(chooseByClick(host), QFileInfo(m_first).fileName());
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onChooseFile')")).toInt(), 3);
    QVERIFY(driver.fileDialogs.isEmpty());

    // Until a handler switches it back on, for the very alert that does so.
    host.viewJs(QStringLiteral("alert('on'); alert('again')"));
    QCOMPARE(driver.boxes.size(), 2);
    QCOMPARE(driver.boxes.at(0).text, QStringLiteral("on"));
    QCOMPARE(driver.boxes.at(1).text, QStringLiteral("again"));
    QVERIFY(!driver.stuck);
}

void tst_Dialogs::messageReplacesBoxText()
{
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    host.js(QStringLiteral(
            "qxtest.handlers.onAlert = function (sender, e, msg) { e.exit(false); e.message('replaced ' + msg); };"
            "qxtest.handlers.onConfirm = function (sender, e, msg) { e.message(''); e.retBool(false); };"));
    host.viewJs(QStringLiteral("alert('a')"));
    // The box answers the confirm: retBool plays no part while the flag is on.
    QCOMPARE(host.viewJs(QStringLiteral("confirm('c')")), QVariant(true));
    QCOMPARE(driver.boxes.size(), 2);
    QCOMPARE(driver.boxes.at(0).text, QStringLiteral("replaced a"));
    QCOMPARE(driver.boxes.at(1).text, QString());
    // The signal and the stored text keep the page's own text.
    QCOMPARE(host.js(QStringLiteral("qxtest.last('onAlert').args[1]")).toString(), QStringLiteral("a"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("a"));
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("c"));
}

void tst_Dialogs::baseChooserGetsProposedName()
{
    TestHost host;
    QVERIFY(startHost(host));
    QString accept;
    ModalDriver driver(ModalDriver::pressAlways(okCaption), [&accept](QFileDialog *dialog) {
        if (accept.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(accept);
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(loadFileInput(host));
    host.js(QStringLiteral("qxtest.handlers.onChooseFile = function (sender, e, oldFile) {"
                           "  if (window.propose) e.message(window.propose); };"));

    // The flag is on: the base chooser opens; cancelling it chooses nothing.
    QCOMPARE(chooseByClick(host), QString());
    QCOMPARE(driver.fileDialogs.size(), 1);

    accept = m_first;
    QCOMPARE(chooseByClick(host), QFileInfo(m_first).fileName());
    QCOMPARE(driver.fileDialogs.size(), 2);

    // The handler's message is the name the chooser proposes.
    host.js(QStringLiteral("window.propose = %1").arg(TestHost::jsString(m_second)));
    accept.clear();
    chooseByClick(host);
    QCOMPARE(driver.fileDialogs.size(), 3);
    QCOMPARE(driver.fileDialogs.last(), QStringList { m_second });
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onChooseFile')")).toInt(), 3);
    QVERIFY(!driver.stuck);
}

void tst_Dialogs::chooserOfSeveralFiles()
{
    TestHost host;
    QVERIFY(startHost(host));
    bool accept = true;
    ModalDriver driver(ModalDriver::pressAlways(okCaption), [&](QFileDialog *dialog) {
        if (!accept) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(m_files.path());
        dialog->selectFile(QStringLiteral("\"%1\" \"%2\"").arg(QFileInfo(m_first).fileName(), QFileInfo(m_second).fileName()));
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString page = QString::fromLatin1(fileInputPage).replace(QLatin1String("type=\"file\""),
                                                                     QLatin1String("type=\"file\" multiple"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(page))));
    QVERIFY(host.clickElement(QStringLiteral("document.getElementById('f')")));
    QCOMPARE(host.viewJs(QStringLiteral("var f = document.getElementById('f');"
                                        "Array.prototype.map.call(f.files, function (x) { return x.name; }).sort().join('|')")).toString(),
             QStringLiteral("first.txt|second file.txt"));
    accept = false;
    QVERIFY(host.clickElement(QStringLiteral("document.getElementById('f')")));
    QCOMPARE(driver.fileDialogs.size(), 2);
    QVERIFY(!driver.stuck);
}

void tst_Dialogs::dialogFromInsideHandler()
{
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    host.js(QStringLiteral(
            "qxtest.handlers.onAlert = function (sender, e, msg) {"
            "  if (msg === 'outer') { e.message('outer text'); sender.eval('alert(\"inner\")'); }"
            "};"
            "qxtest.handlers.onConfirm = function (sender, e, msg) {"
            "  if (msg === 'outer?') sender.eval('alert(\"inside confirm\"); confirm(\"inner?\")');"
            "};"));
    QCOMPARE(host.viewJs(QStringLiteral("alert('outer'); 'alive'")).toString(), QStringLiteral("alive"));
    QVERIFY(!driver.stuck);
    QCOMPARE(driver.boxes.size(), 2);
    QCOMPARE(driver.boxes.at(0).text, QStringLiteral("inner"));
    // The inner dialog shared the callback object yet leaves the outer box its text.
    QCOMPARE(driver.boxes.at(1).text, QStringLiteral("outer text"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("inner"));

    QCOMPARE(host.viewJs(QStringLiteral("confirm('outer?')")), QVariant(true));
    QCOMPARE(driver.boxes.size(), 5);
    QCOMPARE(driver.boxes.at(2).text, QStringLiteral("inside confirm"));
    QCOMPARE(driver.boxes.at(3).text, QStringLiteral("inner?"));
    QCOMPARE(driver.boxes.at(4).text, QStringLiteral("outer?"));
    QCOMPARE(host.viewJs(QStringLiteral("1 + 1")).toInt(), 2);
}

void tst_Dialogs::dialogWhileBoxOpen()
{
    TestHost host;
    QVERIFY(startHost(host));
    bool raised = false;
    bool secondDone = false;
    QVariant secondAnswer;
    ModalDriver driver([&](QMessageBox *box, bool firstSight) -> QString {
        if (box->text() != QLatin1String("first"))
            return okCaption;
        if (firstSight && !raised) {
            raised = true;
            // Runs inside the first box's event loop, while the page still waits in alert.
            QTimer::singleShot(0, &host, [&] {
                secondAnswer = host.viewJs(QStringLiteral("confirm('second')"));
                secondDone = true;
            });
        }
        return secondDone ? okCaption : QString();
    });
    QCOMPARE(host.viewJs(QStringLiteral("alert('first'); 'alive'")).toString(), QStringLiteral("alive"));
    QVERIFY(!driver.stuck);
    QVERIFY(secondDone);
    QCOMPARE(secondAnswer, QVariant(true));
    QCOMPARE(driver.boxes.size(), 2);
    QCOMPARE(driver.boxes.at(0).text, QStringLiteral("first"));
    QCOMPARE(driver.boxes.at(1).text, QStringLiteral("second"));
    QCOMPARE(int(driver.boxes.at(1).icon), int(QMessageBox::Question));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("first"));
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("second"));
    QCOMPARE(host.viewJs(QStringLiteral("1 + 1")).toInt(), 2);
}

void tst_Dialogs::alertLoopUnderHook()
{
    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    host.js(QStringLiteral("v0.setHookAlert(true); v0.setHookConfirm(true); v0.setConfirmReturn(true)"));
    const QString page = QStringLiteral(
            "<script>var yes = 0;"
            "for (var i = 0; i < 10000; ++i) { alert('alert ' + i); if (confirm('confirm ' + i)) ++yes; }"
            "document.title = 'done ' + yes;</script>");
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(page))));
    QCOMPARE(host.viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("done 10000"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("alert 9999"));
    QCOMPARE(host.js(QStringLiteral("v0.getConfirmMsg()")).toString(), QStringLiteral("confirm 9999"));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onAlert') + qxtest.count('onConfirm')")).toInt(), 0);
    QVERIFY(driver.boxes.isEmpty());
}

namespace {

// Answers the prompt box when it opens: with typed, or cancels it for a
// null typed; what it proposed is kept.
class PromptAnswerer : public QObject
{
public:
    explicit PromptAnswerer(const QString &typed) : m_typed(typed)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QInputDialog *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            ++shown;
            proposed = dialog->textValue();
            if (m_typed.isNull()) {
                dialog->reject();
            } else {
                dialog->setTextValue(m_typed);
                dialog->accept();
            }
        });
        m_timer.start(10);
    }

    int shown = 0;
    QString proposed;

private:
    const QString m_typed;
    QTimer m_timer;
};

} // namespace

void tst_Dialogs::hookedPrompt_data()
{
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("result");

    QTest::newRow("a text") << "v0.companion.setHookPrompt(true, 'Kiosk')" << "\"Kiosk\"";
    QTest::newRow("an empty text") << "v0.companion.setHookPrompt(true, '')" << "\"\"";
    QTest::newRow("non-ASCII") << "v0.companion.setHookPrompt(true, 'Gr\u00fc\u00dfe \u4e16\u754c')"
                               << "\"Gr\u00fc\u00dfe \u4e16\u754c\"";
    QTest::newRow("a number, as text") << "v0.companion.setHookPrompt(true, 42)" << "\"42\"";
    QTest::newRow("null cancels") << "v0.companion.setHookPrompt(true, null)" << "null";
    QTest::newRow("undefined cancels") << "v0.companion.setHookPrompt(true, undefined)" << "null";
    QTest::newRow("no answer cancels") << "v0.companion.setHookPrompt(true)" << "null";
}

// Hooked ahead of time: answered at once, with no signal and no box.
void tst_Dialogs::hookedPrompt()
{
    QFETCH(QString, hook);
    QFETCH(QString, result);

    TestHost host;
    QVERIFY(startHost(host));
    ModalDriver driver;
    host.js(QStringLiteral("window.asked = 0; v0.companion.onPrompt.connect(function () { ++asked; });"));
    host.js(hook);
    QCOMPARE(host.viewJs(QStringLiteral("JSON.stringify([prompt('Your name?', 'guest'), prompt('Again?')])")).toString(),
             QStringLiteral("[%1,%1]").arg(result));
    QCOMPARE(host.js(QStringLiteral("v0.companion.getPromptMsg()")).toString(), QStringLiteral("Again?"));
    QCOMPARE(host.js(QStringLiteral("asked")).toInt(), 0);
    QVERIFY(driver.boxes.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    // Unhooked, the box is back.
    host.js(QStringLiteral("v0.companion.setHookPrompt(false, 'unused')"));
    PromptAnswerer answerer(QStringLiteral("typed"));
    QCOMPARE(host.viewJs(QStringLiteral("prompt('Third?', 'x')")).toString(), QStringLiteral("typed"));
    QCOMPARE(answerer.shown, 1);
}

void tst_Dialogs::promptAnsweredInHandler_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("typed");     // in the box, if one opens; null: cancelled
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("proposed");  // what the box proposed; null: no box

    QTest::newRow("answered") << "e.system(false); e.message('Kiosk'); e.retBool(true);" << QString()
                              << "\"Kiosk\"" << QString();
    QTest::newRow("the proposed value kept") << "e.system(false); e.retBool(true);" << QString()
                                             << "\"guest\"" << QString();
    QTest::newRow("an empty answer") << "e.system(false); e.message(''); e.retBool(true);" << QString()
                                     << "\"\"" << QString();
    QTest::newRow("cancelled") << "e.system(false); e.message('ignored'); e.retBool(false);" << QString()
                               << "null" << QString();
    QTest::newRow("the box, proposing another value") << "e.system(true); e.message('visitor');" << "typed"
                                                      << "\"typed\"" << "visitor";
    QTest::newRow("the box, cancelled") << "e.system(true);" << QString() << "null" << "guest";
}

// Not hooked: onPrompt carries the page's callback object, read when the
// handler returns.
void tst_Dialogs::promptAnsweredInHandler()
{
    QFETCH(QString, handler);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(QString, proposed);

    TestHost host;
    QVERIFY(startHost(host));
    host.js(QStringLiteral("window.seen = []; v0.companion.onPrompt.connect(function (sender, e, msg, value) {"
                           "  seen.push([sender.qxtestName === v0.qxtestName, msg, value]); %1 });").arg(handler));
    PromptAnswerer answerer(typed);
    QCOMPARE(host.viewJs(QStringLiteral("JSON.stringify(prompt('Your name?', 'guest'))")).toString(), result);
    QCOMPARE(host.js(QStringLiteral("JSON.stringify(seen)")).toString(), QStringLiteral("[[true,\"Your name?\",\"guest\"]]"));
    QCOMPARE(answerer.shown, proposed.isNull() ? 0 : 1);
    QCOMPARE(answerer.proposed, proposed.isNull() ? QString() : proposed);
    QCOMPARE(host.js(QStringLiteral("v0.companion.getPromptMsg()")).toString(), QStringLiteral("Your name?"));
}

// The callback object is shared by every dialog of the page, but a prompt
// nobody listens to is not answered from what an alert handler left in it.
void tst_Dialogs::promptIgnoresFlagsSetForAlerts()
{
    TestHost host;
    QVERIFY(startHost(host));
    host.js(QStringLiteral("v0.onAlert.connect(function (sender, e, msg) { e.system(false); e.retBool(true); });"));
    host.viewJs(QStringLiteral("alert('silenced')"));
    PromptAnswerer answerer(QStringLiteral("from the box"));
    QCOMPARE(host.viewJs(QStringLiteral("prompt('Your name?', 'guest')")).toString(), QStringLiteral("from the box"));
    QCOMPARE(answerer.shown, 1);
    QCOMPARE(answerer.proposed, QStringLiteral("guest"));
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
