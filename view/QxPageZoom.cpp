// SPDX-License-Identifier: MIT
#include "QxPageZoom.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QWidget>

#include <cmath>
#include <iterator>

namespace {

// The levels a browser's zoom steps through.
const double levels[] = { 0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0 };

} // namespace

QxPageZoom::QxPageZoom(QWidget *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    view->installEventFilter(this);
}

void QxPageZoom::setPage(QWebPage *page)
{
    if (m_page)
        m_page->mainFrame()->disconnect(this);
    m_page = page;
    if (!page)
        return;
    // A new document starts at the engine's zoom of 1 in some cases (a frame
    // that is made again): the view's zoom goes back on as it is laid out.
    connect(page->mainFrame(), &QWebFrame::initialLayoutCompleted, this, &QxPageZoom::apply);
    apply();
}

bool QxPageZoom::setZoom(double factor, bool textOnly)
{
    if (!std::isfinite(factor) || factor < minimum || factor > maximum)
        return false;
    if (factor == m_factor && textOnly == m_textOnly)
        return true;
    m_factor = factor;
    m_textOnly = textOnly;
    apply();
    emit changed(m_factor, m_textOnly);
    return true;
}

void QxPageZoom::apply()
{
    if (!m_page)
        return;
    // The frame sets the text zoom or the page zoom as the attribute says
    // when the factor is set: the other one goes back to 1 first.
    QWebSettings *settings = m_page->settings();
    QWebFrame *frame = m_page->mainFrame();
    settings->setAttribute(QWebSettings::ZoomTextOnly, !m_textOnly);
    frame->setZoomFactor(1.0);
    settings->setAttribute(QWebSettings::ZoomTextOnly, m_textOnly);
    frame->setZoomFactor(m_factor);
}

void QxPageZoom::step(int steps)
{
    double factor = 1.0;
    if (steps > 0) {
        const double *next = std::upper_bound(std::begin(levels), std::end(levels), m_factor + 1e-9);
        factor = next == std::end(levels) ? maximum : *next;
    } else if (steps < 0) {
        const double *at = std::lower_bound(std::begin(levels), std::end(levels), m_factor - 1e-9);
        factor = at == std::begin(levels) ? minimum : *(at - 1);
    }
    setZoom(factor, m_textOnly);
}

bool QxPageZoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // QWebView zooms on Ctrl+wheel by itself; only the host lets it.
        if (m_userZoom && wheel->angleDelta().y() != 0)
            step(wheel->angleDelta().y() > 0 ? 1 : -1);
        return true;
    }
    if (event->type() == QEvent::KeyPress && m_userZoom) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            step(1);
            return true;
        case Qt::Key_Minus:
            step(-1);
            return true;
        case Qt::Key_0:
            step(0);
            return true;
        default:
            break;
        }
    }
    return false;
}
