// SPDX-License-Identifier: MIT
#include "QxLoadingOverlay.h"

#include <QxLogging.h>
#include <QxSaveFile.h>

#include <QtCore/QFileInfo>
#include <QtGui/QMovie>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

QxLoadingOverlay::QxLoadingOverlay(QWidget *view)
    : m_view(view)
    , m_label(nullptr)
    , m_layout(nullptr)
    , m_movie(nullptr)
    , m_visible(false)
    , m_width(0)
    , m_height(0)
{
}

QxLoadingOverlay::~QxLoadingOverlay()
{
    // The movie has no Qt parent; the label that shows it goes with the view.
    delete m_movie;
}

void QxLoadingOverlay::set(bool visible, const QString &path, int width, int height)
{
    // A missing file is harmless (the movie shows nothing); anything that
    // exists must be a regular file, symbolic links followed.
    if (visible && !path.isEmpty() && !QxSaveFile::isReadableSource(path)) {
        qCWarning(lcView, "setLoadingVisible(true, %s): not a regular file (a FIFO or a device would hold the view); the overlay stays as it was",
                  qUtf8Printable(QxLogging::quoted(path)));
        return;
    }

    // The old layout goes at once, so that a rebuilt overlay becomes the
    // view's layout exactly as the first one did.
    delete m_layout;
    if (m_movie)
        m_movie->deleteLater();
    if (m_label)
        m_label->deleteLater();
    m_layout = nullptr;
    m_movie = nullptr;
    m_label = nullptr;

    m_visible = visible;
    if (!visible || path.isEmpty())
        return;

    m_label = new QLabel(m_view, Qt::WindowFlags());
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_view);
    m_width = width;
    m_height = height;
    m_movie = new QMovie(path, QByteArray(), nullptr);

    m_label->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_label->setScaledContents(true);
    m_label->setContentsMargins(0, 0, 0, 0);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->resize(QSize(m_width, m_height));
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(m_label, 0, Qt::AlignHCenter);
    m_label->setMovie(m_movie);
    m_movie->start();
    if (!m_movie->isValid())
        qCWarning(lcView, "setLoadingVisible(true, %s): %s; the overlay shows nothing",
                  qUtf8Printable(QxLogging::quoted(path)),
                  QFileInfo::exists(path) ? "not an animation Qt can read" : "no such file");
}

void QxLoadingOverlay::loadStarted()
{
    if (!m_visible)
        return;
    if (m_movie)
        m_movie->start();
    if (m_label)
        m_label->show();
}

void QxLoadingOverlay::loadFinished()
{
    if (!m_visible)
        return;
    if (m_movie)
        m_movie->stop();
    if (m_label)
        m_label->hide();
}
