// SPDX-License-Identifier: MIT
#include "CaptureHostPage.h"

#include "CaptureReport.h"

#include <QxHostView.h>

#include <QtCore/QUrl>

CaptureHostPage::CaptureHostPage(const QString &pluginDirectory, QObject *parent)
    : QObject(parent)
    , m_view(new QxHostView(pluginDirectory))
{
}

CaptureHostPage::~CaptureHostPage() = default;

void CaptureHostPage::load()
{
    Q_INIT_RESOURCE(capture);
    const QUrl page(QStringLiteral("qrc:/capture/capture.html"));
    m_loading = connect(m_view.get(), &QWebView::loadFinished, this, [this, page](bool ok) {
        disconnect(m_loading);
        if (!ok)
            CaptureReport::say(QStringLiteral("the host page %1 did not load").arg(page.toString()));
        emit loaded(ok);
    });
    m_view->load(page);
}
