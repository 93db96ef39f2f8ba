// SPDX-License-Identifier: MIT
#ifndef QXPLUGINCATALOGUE_H
#define QXPLUGINCATALOGUE_H

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWebKit/QWebPluginFactory>

class QxWebKitPluginInterface;

// The QxWebKitPluginInterface libraries of some plug-in directories, and
// which of them serves a MIME type: what the views' nested plug-in factory
// and the host kit's factory both stand on. A directory's entries are taken
// by name, ignoring case; of the libraries that declare a type, the first one
// found serves it. Libraries stay loaded for the rest of the process.
class QxPluginCatalogue
{
public:
    // How a requested MIME type is compared with the declared ones.
    enum class MimeMatch {
        UpperCased, // both sides through QString::toUpper ("ß" matches "SS")
        CaseFolded, // QString::compare with Qt::CaseInsensitive (the Kelvin sign matches "k")
    };
    // Which failures loadErrors() lists.
    enum class Failures {
        All, // the directory, and every library that does not load or is of another interface
        OfThisInterface, // only libraries whose metadata name this interface
    };

    // Which entries of a directory are tried.
    enum class Entries {
        Every, // all QDir lists by default, sub-directories, "." and ".." too (they fail)
        Libraries, // files named like a library, a library and its links tried once
    };

    struct LoadError {
        enum Kind {
            Directory, // reason: "does not exist", "is not a directory" or "cannot be read"
            Library, // reason: Qt's, naming the file
            Interface, // the root object is not a QxWebKitPluginInterface
        };
        Kind kind;
        QString path; // the directory or the library
        QString reason;

        // What both factories say of it: "the plug-in directory "DIR" does
        // not exist", "plug-in "FILE" does not load: REASON".
        QString message() const;
    };

    QxPluginCatalogue(MimeMatch match, Failures failures, Entries entries);
    ~QxPluginCatalogue();

    // Loads the libraries of one directory, after those found so far.
    void scan(const QString &directory);

    // Every record of every library, in the order found.
    QList<QWebPluginFactory::Plugin> plugins() const;
    QList<LoadError> loadErrors() const { return m_loadErrors; }

    bool matches(const QString &declared, const QString &mimeType) const;
    // The library that serves mimeType, or -1.
    int indexOf(const QString &mimeType) const;
    QString fileNameAt(int index) const;
    // The library's interface; a root object deleted by someone else is
    // replaced by the fresh one its library hands out. Null, with the reason
    // in *error, when there is none.
    QxWebKitPluginInterface *interfaceAt(int index, QString *error);
    // The object that the library serving mimeType makes: null when none
    // serves it (*error left empty), or, with why in *error, when the
    // library gives no root object or its root makes no object.
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues, QString *error);

private:
    struct Library {
        QString fileName;
        QList<QWebPluginFactory::Plugin> plugins;
        QxWebKitPluginInterface *interface;
        QPointer<QObject> root;
    };

    void fail(LoadError::Kind kind, const QString &path, const QString &reason, bool namesInterface);

    const MimeMatch m_match;
    const Failures m_failures;
    const Entries m_entries;
    QList<Library> m_libraries;
    QList<LoadError> m_loadErrors;
};

#endif // QXPLUGINCATALOGUE_H
