// SPDX-License-Identifier: MIT
#ifndef CAPTUREHOSTPAGE_H
#define CAPTUREHOSTPAGE_H

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QxHostView;

// The tool's hidden host window with resources/capture.html, loaded once:
// every capture of the process embeds a view of its own in it (CaptureJob).
class CaptureHostPage : public QObject
{
    Q_OBJECT

public:
    explicit CaptureHostPage(const QString &pluginDirectory, QObject *parent = nullptr);
    // QxHostView releases the embedded views' focus before it goes.
    ~CaptureHostPage() override;

    // Loads the page; loaded() follows, false (and a line said) when it did not load.
    void load();
    QxHostView *view() const { return m_view.get(); }

signals:
    void loaded(bool ok);

private:
    const std::unique_ptr<QxHostView> m_view;
    QMetaObject::Connection m_loading;
};

#endif // CAPTUREHOSTPAGE_H
