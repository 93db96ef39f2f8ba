// SPDX-License-Identifier: MIT
#include "QxWebPluginFactory.h"

#include <QxLogging.h>
#include <QxPluginCatalogue.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QCoreApplication>
#include <QtWebKit/QWebSecurityOrigin>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

namespace {

// What the one scan found, kept for the process rather than in the factory
// that happened to run it, so that every view's factory creates the objects
// its plugins() reports.
QxPluginCatalogue &catalogue()
{
    // Upper-cased, and every entry of the library paths tried, as pages inside
    // views have always been served; those paths hold every kind of Qt
    // plug-in and file, so only a library of this interface that fails is
    // worth a line.
    static QxPluginCatalogue s_catalogue(QxPluginCatalogue::MimeMatch::UpperCased,
                                         QxPluginCatalogue::Failures::OfThisInterface,
                                         QxPluginCatalogue::Entries::Every);
    return s_catalogue;
}

bool s_scanPending = true;

// By security origin, which a frame that has loaded nothing of its own takes
// from the document that made it, and which no <base> element changes.
bool framesAreLocal(QWebFrame *frame)
{
    const QString scheme = frame->securityOrigin().scheme();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("qrc"))
        return false;
    const QList<QWebFrame *> children = frame->childFrames();
    for (QWebFrame *child : children) {
        if (!framesAreLocal(child))
            return false;
    }
    return true;
}

} // namespace

QxWebPluginFactory::QxWebPluginFactory(QObject *page)
    : QWebPluginFactory(nullptr)
    , m_page(qobject_cast<QWebPage *>(page))
{
}

QxWebPluginFactory::~QxWebPluginFactory() = default;

QList<QWebPluginFactory::Plugin> QxWebPluginFactory::plugins() const
{
    scan();
    return catalogue().plugins();
}

void QxWebPluginFactory::scan()
{
    if (!s_scanPending)
        return;
    s_scanPending = false;
    QxPluginCatalogue &found = catalogue();
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths)
        found.scan(path);
    const QList<QxPluginCatalogue::LoadError> errors = found.loadErrors();
    for (const QxPluginCatalogue::LoadError &error : errors)
        qCWarning(lcPlugins, "%s", qUtf8Printable(error.message()));
}

bool QxWebPluginFactory::showsOnlyLocalDocuments() const
{
    return m_page && framesAreLocal(m_page->mainFrame());
}

QObject *QxWebPluginFactory::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames,
                                    const QStringList &argumentValues) const
{
    scan();

    QxPluginCatalogue &found = catalogue();
    // Through a view's slots a page reads and writes local files: a document
    // from the network, or a page holding one, gets no view.
    if (found.matches(QStringLiteral(QxWebKitPluginInterface_mimeType), mimeType) && !showsOnlyLocalDocuments()) {
        qCInfo(lcPlugins, "nested view refused in %s: a document of the page is not local (file: or qrc:)",
               qUtf8Printable(QxLogging::quotedUrl(m_page ? m_page->mainFrame()->url() : QUrl())));
        return nullptr;
    }
    QString error;
    QObject *object = found.create(mimeType, url, argumentNames, argumentValues, &error);
    if (!error.isEmpty())
        qCWarning(lcPlugins, "%s", qUtf8Printable(error));
    return object;
}

bool QxWebPluginFactory::extension(Extension extension, const ExtensionOption *option,
                                   ExtensionReturn *output)
{
    Q_UNUSED(extension)
    Q_UNUSED(option)
    Q_UNUSED(output)
    return true;
}

bool QxWebPluginFactory::supportsExtension(Extension extension) const
{
    Q_UNUSED(extension)
    return true;
}
