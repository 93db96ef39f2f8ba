// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxConsoleBridge.h"
#include "QxWebView.h"

#include <QtCore/QMetaMethod>

namespace {

QString levelName(QWebPage::MessageLevel level)
{
    switch (level) {
    case QWebPage::WarningMessageLevel:
        return QStringLiteral("warning");
    case QWebPage::ErrorMessageLevel:
        return QStringLiteral("error");
    case QWebPage::DebugMessageLevel:
        return QStringLiteral("debug");
    case QWebPage::InfoMessageLevel:
        return QStringLiteral("info");
    case QWebPage::LogMessageLevel:
        break;
    }
    return QStringLiteral("log");
}

} // namespace

QxViewCompanion::QxViewCompanion(QxWebView *view)
    : QObject(view)
    , m_view(view)
    , m_console(new QxConsoleBridge([this] { return isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onConsoleMessage)); }, this))
{
    setObjectName(QStringLiteral(QxViewCompanion_objectName));
    connect(m_console, &QxConsoleBridge::message, this, [this](const QString &level, const QString &text,
                                                               const QString &source, int line) {
        emit onConsoleMessage(m_view, level, text, source, line);
    });
}

QxViewCompanion::~QxViewCompanion() = default;

void QxViewCompanion::attachPage(QWebPageCustom *page, QWebPageCustom *previous)
{
    if (previous)
        previous->disconnect(this);
    m_page = page;

    // --- Console and script errors ---
    m_console->attach(page);
    if (page)
        connect(page, &QWebPage::consoleMessageReceived, this, &QxViewCompanion::consoleMessage);
}

int QxViewCompanion::protocolVersion() const
{
    return QxViewCompanionInterface_version;
}

// --- Console and script errors -------------------------------------------

void QxViewCompanion::consoleMessage(QWebPage::MessageSource source, QWebPage::MessageLevel level,
                                     const QString &message, int line, const QString &sourceId)
{
    // Console calls come whole through the bridge.
    if (source == QWebPage::ConsoleAPIMessageSource)
        return;
    if (source == QWebPage::JSMessageSource && level == QWebPage::ErrorMessageLevel)
        emit onScriptError(m_view, message, sourceId, line);
    else
        emit onConsoleMessage(m_view, levelName(level), message, sourceId, line);
}
