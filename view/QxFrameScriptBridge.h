// SPDX-License-Identifier: MIT
#ifndef QXFRAMESCRIPTBRIDGE_H
#define QXFRAMESCRIPTBRIDGE_H

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWebKitWidgets/QWebPage>

#include <functional>

class QWebFrame;

// Puts a script of the library's into every frame of a page as the frame's
// window object is made, with this object on the window object under a name
// for the script to take (and remove) as it runs. Only while the host
// listens: every script added to a document shifts the engine's heap, and the
// engine's own faults with it.
class QxFrameScriptBridge : public QObject
{
    Q_OBJECT

public:
    // Into every frame of page from its next document on; null: no page's
    // any more.
    void attach(QWebPage *page);

protected:
    // name and script stay for the object's life (literals); listened tells
    // whether the host hears what the script reports now.
    QxFrameScriptBridge(const char *name, const char *script, std::function<bool()> listened, QObject *parent);

    // The page whose frames get the script, or null.
    QWebPage *page() const { return m_page; }
    // Another page (or none) from now on: what the last one told is stale.
    virtual void pageAttached() {}

private:
    void watchFrame(QWebFrame *frame);
    void install(QWebFrame *frame);

    const char *const m_name;
    const char *const m_script;
    const std::function<bool()> m_listened;
    QPointer<QWebPage> m_page;
};

#endif // QXFRAMESCRIPTBRIDGE_H
