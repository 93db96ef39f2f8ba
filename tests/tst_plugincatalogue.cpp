// SPDX-License-Identifier: MIT
#include <QxPluginCatalogue.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The rules both plug-in factories stand on, over real plug-in libraries laid
// out in a fresh directory for every case.
class tst_PluginCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void servedBy_data();
    void servedBy();
    void mimeMatch_data();
    void mimeMatch();
};

Q_DECLARE_METATYPE(QxPluginCatalogue::Failures)
Q_DECLARE_METATYPE(QxPluginCatalogue::Entries)

namespace {

// Lays out "name=what" entries in dir: what is a test plug-in build (one,
// two, three, broken), "other" (a Qt plug-in of another interface), "text"
// (a text file), "subdir" (a directory holding build one) or "link:NAME" (a
// symbolic link to the entry NAME).
bool layOut(const QString &dir, const QStringList &entries)
{
    const QHash<QString, QString> builds {
        { QStringLiteral("one"), QStringLiteral(QXTEST_PLUGIN_ONE) },
        { QStringLiteral("two"), QStringLiteral(QXTEST_PLUGIN_TWO) },
        { QStringLiteral("three"), QStringLiteral(QXTEST_PLUGIN_THREE) },
        { QStringLiteral("broken"), QStringLiteral(QXTEST_PLUGIN_BROKEN) },
        { QStringLiteral("other"), QStringLiteral(QXTEST_OTHER_PLUGIN) },
    };
    for (const QString &entry : entries) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString what = entry.section(QLatin1Char('='), 1);
        const QString path = QDir(dir).filePath(name);
        if (what == QLatin1String("text")) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("not a library\n") <= 0)
                return false;
        } else if (what.startsWith(QLatin1String("link:"))) {
            if (!QFile::link(what.mid(5), path))
                return false;
        } else if (what == QLatin1String("subdir")) {
            if (!QDir(dir).mkdir(name) || !QFile::copy(builds.value(QStringLiteral("one")), QDir(path).filePath(QStringLiteral("libinner.so"))))
                return false;
        } else if (!QFile::copy(builds.value(what), path)) {
            return false;
        }
    }
    return true;
}

// The builds found, in order, told apart by the label in their records' names.
QStringList labels(const QxPluginCatalogue &catalogue)
{
    QStringList found;
    const QList<QWebPluginFactory::Plugin> plugins = catalogue.plugins();
    for (const QWebPluginFactory::Plugin &plugin : plugins) {
        if (plugin.name.startsWith(QLatin1String("qxtest first (")))
            found.append(plugin.name.section(QLatin1Char('('), 1).chopped(1));
    }
    return found;
}

// "kind:file name" for a library, "directory:reason" for the directory.
QStringList errors(const QxPluginCatalogue &catalogue)
{
    QStringList found;
    const QList<QxPluginCatalogue::LoadError> loadErrors = catalogue.loadErrors();
    for (const QxPluginCatalogue::LoadError &error : loadErrors) {
        switch (error.kind) {
        case QxPluginCatalogue::LoadError::Directory:
            found.append(QStringLiteral("directory:") + error.reason);
            break;
        case QxPluginCatalogue::LoadError::Library:
            found.append(QStringLiteral("library:") + QFileInfo(error.path).fileName());
            break;
        case QxPluginCatalogue::LoadError::Interface:
            found.append(QStringLiteral("interface:") + QFileInfo(error.path).fileName());
            break;
        }
    }
    return found;
}

} // namespace

void tst_PluginCatalogue::scan_data()
{
    QTest::addColumn<QString>("directory"); // "file": the path is a file; "missing": nothing there
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QxPluginCatalogue::Failures>("failures");
    QTest::addColumn<QxPluginCatalogue::Entries>("tried");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("errors");

    const auto all = QxPluginCatalogue::Failures::All;
    const auto ours = QxPluginCatalogue::Failures::OfThisInterface;
    const auto libraries = QxPluginCatalogue::Entries::Libraries;
    const auto every = QxPluginCatalogue::Entries::Every;
    const QStringList failing { "libbroken.so=broken", "libok.so=one", "libother.so=other", "libtext.so=text" };

    // Byte order would put every upper-case name first.
    QTest::newRow("by name, ignoring case") << "" << QStringList { "libB.so=two", "liba.so=one", "libC.so=three" }
                                            << all << libraries << QStringList { "one", "two", "three" } << QStringList();
    QTest::newRow("upper case after lower") << "" << QStringList { "LIBZ.so=one", "liby.so=two" }
                                            << all << libraries << QStringList { "two", "one" } << QStringList();
    // A plug-in not named like a library is never loaded, nor is a sub-directory searched.
    QTest::newRow("only files named like libraries")
            << "" << QStringList { "plugin.txt=two", "notes.txt=text", "libsub.so=subdir", "libversioned.so.1=three" }
            << all << libraries << QStringList { "three" } << QStringList();
    QTest::newRow("a library and a link to it are one")
            << "" << QStringList { "libone.so=one", "libone.so.1=link:libone.so", "libother.so=other", "libother.so.5=link:libother.so" }
            << all << libraries << QStringList { "one" } << QStringList { "interface:libother.so" };
    // The nested factory's way: whatever the directory lists, links again.
    QTest::newRow("every entry")
            << "" << QStringList { "plugin.txt=two", "libsub.so=subdir", "libversioned.so.1=three", "libone.so=one", "libone.so.1=link:libone.so" }
            << ours << every << QStringList { "one", "one", "three", "two" } << QStringList();
    QTest::newRow("every failure listed") << "" << failing << all << libraries << QStringList { "one" }
                                          << QStringList { "library:libbroken.so", "interface:libother.so", "library:libtext.so" };
    QTest::newRow("failures of this interface") << "" << failing << ours << libraries << QStringList { "one" }
                                                << QStringList { "library:libbroken.so" };
    QTest::newRow("missing directory") << "missing" << QStringList() << all << libraries << QStringList()
                                       << QStringList { "directory:does not exist" };
    QTest::newRow("missing directory, this interface") << "missing" << QStringList() << ours << libraries << QStringList() << QStringList();
    QTest::newRow("a file for the directory") << "file" << QStringList() << all << libraries << QStringList()
                                              << QStringList { "directory:is not a directory" };
}

void tst_PluginCatalogue::scan()
{
    QFETCH(QString, directory);
    QFETCH(QStringList, entries);
    QFETCH(QxPluginCatalogue::Failures, failures);
    QFETCH(QxPluginCatalogue::Entries, tried);
    QFETCH(QStringList, found);
    QFETCH(QStringList, errors);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.path();
    if (directory == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("missing"));
    } else if (directory == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("file"));
        QVERIFY(layOut(dir.path(), { QStringLiteral("file=text") }));
    }
    QVERIFY(layOut(path, entries));

    QxPluginCatalogue catalogue(QxPluginCatalogue::MimeMatch::CaseFolded, failures, tried);
    catalogue.scan(path);
    QCOMPARE(labels(catalogue), found);
    QCOMPARE(::errors(catalogue), errors);

}

void tst_PluginCatalogue::servedBy_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("library"); // empty: none

    // Both builds declare the shared types; the earlier directory's serves
    // them, though the later one's file name sorts first.
    QTest::newRow("shared type: the earlier directory") << "application/x-qxtest-first" << "libb.so";
    QTest::newRow("shared type, other case") << "APPLICATION/X-QXTEST-MIXED" << "libb.so";
    QTest::newRow("second record") << "application/x-qxtest-second" << "libb.so";
    QTest::newRow("declared by the later only") << "application/x-qxtest-one" << "liba.so";
    QTest::newRow("declared by nobody") << "application/x-qxtest-none" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_PluginCatalogue::servedBy()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, library);

    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    QVERIFY(layOut(first.path(), { QStringLiteral("libb.so=two") }));
    QVERIFY(layOut(second.path(), { QStringLiteral("liba.so=one") }));
    QxPluginCatalogue catalogue(QxPluginCatalogue::MimeMatch::UpperCased, QxPluginCatalogue::Failures::All,
                                QxPluginCatalogue::Entries::Libraries);
    catalogue.scan(first.path());
    catalogue.scan(second.path());

    const int index = catalogue.indexOf(mimeType);
    QCOMPARE(index < 0 ? QString() : QFileInfo(catalogue.fileNameAt(index)).fileName(), library);
    if (index < 0)
        return;
    QString error;
    QxWebKitPluginInterface *interface = catalogue.interfaceAt(index, &error);
    QVERIFY2(interface, qPrintable(error));
    QScopedPointer<QObject> object(interface->create(mimeType, QUrl(), {}, {}));
    QVERIFY(object);
    QCOMPARE(object->property("mimeType").toString(), mimeType);
}

void tst_PluginCatalogue::mimeMatch_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("upperCased");
    QTest::addColumn<bool>("caseFolded");

    QTest::newRow("same") << "application/x-a" << "application/x-a" << true << true;
    QTest::newRow("upper case") << "application/x-a" << "APPLICATION/X-A" << true << true;
    QTest::newRow("mixed case") << "Application/X-Mixed" << "aPPLICATION/x-mIXED" << true << true;
    QTest::newRow("a prefix") << "application/x-a" << "application/x-ab" << false << false;
    QTest::newRow("other type") << "application/x-a" << "application/x-b" << false << false;
    QTest::newRow("empty") << "application/x-a" << "" << false << false;
    // Where upper-casing and case folding part.
    QTest::newRow("sharp s upper-cases to SS") << QString::fromUtf8("application/x-stra\u00dfe") << "APPLICATION/X-STRASSE" << true << false;
    QTest::newRow("dotless i upper-cases to I") << QString::fromUtf8("application/x-\u0131") << "application/x-i" << true << false;
    QTest::newRow("Kelvin sign folds to k") << QString::fromUtf8("application/x-\u212a") << "application/x-k" << false << true;
}

void tst_PluginCatalogue::mimeMatch()
{
    QFETCH(QString, declared);
    QFETCH(QString, requested);
    QFETCH(bool, upperCased);
    QFETCH(bool, caseFolded);

    const QxPluginCatalogue upper(QxPluginCatalogue::MimeMatch::UpperCased, QxPluginCatalogue::Failures::All,
                                  QxPluginCatalogue::Entries::Libraries);
    const QxPluginCatalogue folded(QxPluginCatalogue::MimeMatch::CaseFolded, QxPluginCatalogue::Failures::All,
                                   QxPluginCatalogue::Entries::Libraries);
    QCOMPARE(upper.matches(declared, requested), upperCased);
    QCOMPARE(folded.matches(declared, requested), caseFolded);
}

QTEST_MAIN(tst_PluginCatalogue)
#include "tst_plugincatalogue.moc"
