// SPDX-License-Identifier: MIT
#include "QxTestPlugin.h"

#include "QxTestPluginWidget.h"

namespace {

QWebPluginFactory::MimeType mimeType(const char *name)
{
    QWebPluginFactory::MimeType type;
    type.name = QString::fromLatin1(name);
    type.description = QStringLiteral("qxtest ") + QString::fromLatin1(name);
    return type;
}

int s_roots = 0;

} // namespace

#ifdef QXTEST_BROKEN_BUILD
extern "C" int qxtest_undefined_symbol;
#endif

QxTestPlugin::QxTestPlugin()
    : m_serial(++s_roots)
{
#ifdef QXTEST_BROKEN_BUILD
    s_roots += qxtest_undefined_symbol;
#endif
}

QList<QWebPluginFactory::Plugin> QxTestPlugin::plugins() const
{
    QWebPluginFactory::Plugin first;
    first.name = QStringLiteral("qxtest first (" QXTEST_PLUGIN_LABEL ")");
    first.mimeTypes = { mimeType("application/x-qxtest-first"), mimeType("application/x-QxTest-Mixed") };

    QWebPluginFactory::Plugin second;
    second.name = QStringLiteral("qxtest second (" QXTEST_PLUGIN_LABEL ")");
    second.mimeTypes = { mimeType("application/x-qxtest-second"),
                         mimeType("application/x-qxtest-" QXTEST_PLUGIN_LABEL) };

    return { first, second };
}

QObject *QxTestPlugin::create(const QString &mimeType, const QUrl &url,
                              const QStringList &argumentNames,
                              const QStringList &argumentValues) const
{
    Q_UNUSED(url)
    Q_UNUSED(argumentValues)
    return new QxTestPluginWidget(QStringLiteral(QXTEST_PLUGIN_LABEL), m_serial, mimeType, argumentNames);
}
