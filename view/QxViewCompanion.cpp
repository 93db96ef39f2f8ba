// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxConsoleBridge.h"
#include "QxPageZoom.h"
#include "QxWebView.h"
#include "QxNetworkAccessManager.h"
#include "QxNetworkSettings.h"

#include <QxLogging.h>

#include <QtCore/QMetaMethod>

#include <cmath>
#include <limits>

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

// The largest whole number a script's number holds exactly.
const double largestWhole = 9007199254740992.0;

// A whole number from `least` to `most`, or a reason why the value is none.
QString wholeProblem(const QVariant &value, double least, double most, double *number)
{
    bool isNumber = false;
    const int type = value.userType();
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::LongLong || type == QMetaType::ULongLong)
        *number = value.toDouble(&isNumber);
    if (!isNumber)
        return QStringLiteral("is not a number");
    if (!std::isfinite(*number) || std::floor(*number) != *number)
        return QStringLiteral("is not a whole number");
    if (*number < least || *number > most)
        return QStringLiteral("is outside %1 to %2").arg(qint64(least)).arg(qint64(most));
    return QString();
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

// --- Reply limits and the disk cache ---------------------------------------

bool QxViewCompanion::setReplyLimits(const QVariantMap &limits)
{
    QxNetworkAccessManager *manager = static_cast<QxNetworkAccessManager *>(m_view->m_networkManager);
    QxReplyLimits next = manager->replyLimits();
    for (auto it = limits.cbegin(); it != limits.cend(); ++it) {
        const QString &key = it.key();
        double number = 0;
        QString problem;
        if (key == QLatin1String("documentBytes") || key == QLatin1String("heldBodyBytes")) {
            problem = wholeProblem(it.value(), 1, largestWhole, &number);
            (key == QLatin1String("documentBytes") ? next.documentBytes : next.heldBodyBytes) = qint64(number);
        } else if (key == QLatin1String("inflationRatio")) {
            problem = wholeProblem(it.value(), 1, std::numeric_limits<int>::max(), &number);
            next.inflationRatio = int(number);
        } else if (key == QLatin1String("inflationFloorBytes")) {
            problem = wholeProblem(it.value(), 0, largestWhole, &number);
            next.inflationFloorBytes = qint64(number);
        } else {
            problem = QStringLiteral("is no limit (documentBytes, heldBodyBytes, inflationRatio, inflationFloorBytes)");
        }
        if (!problem.isEmpty()) {
            qCWarning(lcNetwork, "setReplyLimits: %s %s; the limits stay as they were",
                      qUtf8Printable(QxLogging::quoted(key)), qUtf8Printable(problem));
            return false;
        }
    }
    return manager->setReplyLimits(next);
}

QVariantMap QxViewCompanion::replyLimits() const
{
    const QxReplyLimits limits = static_cast<QxNetworkAccessManager *>(m_view->m_networkManager)->replyLimits();
    return {
        { QStringLiteral("documentBytes"), double(limits.documentBytes) },
        { QStringLiteral("heldBodyBytes"), double(limits.heldBodyBytes) },
        { QStringLiteral("inflationRatio"), limits.inflationRatio },
        { QStringLiteral("inflationFloorBytes"), double(limits.inflationFloorBytes) },
        { QStringLiteral("eventBytes"), double(QxReplyLimits::eventBytes) },
    };
}

bool QxViewCompanion::setDiskCacheMaximumSize(double bytes)
{
    double number = 0;
    const QString problem = wholeProblem(bytes, 1, largestWhole, &number);
    if (!problem.isEmpty()) {
        qCWarning(lcNetwork, "setDiskCacheMaximumSize(%s): the size %s; it stays as it was",
                  qUtf8Printable(QString::number(bytes, 'g', 17)), qUtf8Printable(problem));
        return false;
    }
    QxNetworkSettings::setDiskCacheMaximumSize(static_cast<QxNetworkAccessManager *>(m_view->m_networkManager),
                                               qint64(number));
    return true;
}

double QxViewCompanion::diskCacheMaximumSize() const
{
    return double(static_cast<QxNetworkAccessManager *>(m_view->m_networkManager)->diskCacheMaximumSize());
}
