// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxConsoleBridge.h"
#include "QxPageZoom.h"
#include "QxWebView.h"

#include <QxLogging.h>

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
    , m_zoom(new QxPageZoom(view, this))
{
    setObjectName(QStringLiteral(QxViewCompanion_objectName));
    connect(m_zoom, &QxPageZoom::changed, this, [this](double factor, bool textOnly) {
        emit onZoomChanged(m_view, factor, textOnly);
    });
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

    // --- Find ---
    m_finder.setPage(page);

    // --- Zoom ---
    m_zoom->setPage(page);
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

// --- Find ----------------------------------------------------------------

int QxViewCompanion::find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards, bool wrap)
{
    if (text.isEmpty()) {
        qCWarning(lcView, "find: no text to find (clearFind ends a search); nothing done");
        return 0;
    }
    const QxPageFinder::Result result = m_finder.find(text, caseSensitive, wholeWord, backwards, wrap);
    emit onFindResult(m_view, text, result.matches, result.current);
    return result.found ? result.current : 0;
}

int QxViewCompanion::findMatchCount() const
{
    return m_finder.result().matches;
}

int QxViewCompanion::findCurrentMatch() const
{
    return m_finder.result().current;
}

void QxViewCompanion::setFindHighlightAll(bool highlight)
{
    m_finder.setHighlightAll(highlight);
}

void QxViewCompanion::clearFind()
{
    m_finder.clear();
}

// --- Zoom ----------------------------------------------------------------

bool QxViewCompanion::setZoom(double factor, bool textOnly)
{
    if (!m_zoom->setZoom(factor, textOnly)) {
        qCWarning(lcView, "setZoom(%g): not a factor from %g to %g; the zoom stays %g", factor, QxPageZoom::minimum,
                  QxPageZoom::maximum, m_zoom->factor());
        return false;
    }
    return true;
}

double QxViewCompanion::zoomFactor() const
{
    return m_zoom->factor();
}

bool QxViewCompanion::isTextOnlyZoom() const
{
    return m_zoom->textOnly();
}

void QxViewCompanion::setUserZoomEnabled(bool enabled)
{
    m_zoom->setUserZoomEnabled(enabled);
}
