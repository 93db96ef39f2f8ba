// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDHOST_H
#define PLAYGROUNDHOST_H

#include <QtCore/QObject>
#include <QtCore/QVariantMap>

class PlaygroundServer;
class QWebView;
class QxHostView;

// What the playground's host page cannot do by itself: write a picture to a
// file, fill the clipboard, show a wait cursor, read the library's log lines
// and look at the files and settings a call names, to tell what the call did.
// The window puts it on its bundled host page as "playgroundHost", and on no
// other page.
class PlaygroundHost : public QObject
{
    Q_OBJECT

public:
    PlaygroundHost(QxHostView *hostView, PlaygroundServer *server);
    ~PlaygroundHost() override;

public slots:
    // Writes the PNG of an image result (base64, as the capture slots return
    // it) to path, whole or not at all. Returns {saved, path, bytes} or
    // {saved: false, error}.
    QVariantMap savePicture(const QString &imageResult, const QString &path);
    QString suggestedPicturePath() const;
    // A PDF file in the user's documents directory, or in the home directory.
    QString suggestedPdfPath() const;
    // The user's download directory, or the home directory.
    QString suggestedDownloadDirectory() const;
    void copyText(const QString &text);
    // A wait cursor over the whole application until the event loop runs
    // again: through the long synchronous call the page makes next (a print
    // preview renders every page before its dialog takes events).
    void waitCursorUntilIdle();
    // Before the page removes an embedded view that may hold the focus.
    void releaseEmbeddedFocus();
    // Paints a rectangle of the window now: the busy note shows before a
    // long call blocks.
    void repaintNow(int x, int y, int width, int height);
    // The Web Inspector on the embedded view of that name, or on the host
    // page, titled with the view and placed beside the window; false when
    // there is none to show.
    bool inspectView(const QString &name);
    bool inspectHostPage();

    // The playground's own HTTP server on 127.0.0.1 ("" when it could not
    // listen).
    QString serverUrl() const;
    // Its pages: {path, what}.
    QVariantList serverPages() const;
    // What the view of that name really has, read from the view and its
    // page, not from the calls it was given: {localStorage, storagePath,
    // processStoragePath, storageDirectory, offlineStorage, images, javascript, plugins, proxy, diskCache,
    // diskCacheDirectory, diskCacheBytes}. Empty for no such view.
    QVariantMap viewState(const QString &name) const;

    // The library's log lines: the serial of the next one, and those from a
    // serial on ({serial, level, category, message}).
    double logMark() const;
    QVariantList logSince(double serial) const;

    // What the main frame of the view of that name was last asked to load.
    QString requestedUrl(const QString &name) const;
    // The directory of path, when the process's persistent storage is now
    // kept there; empty when it is not.
    QString storageDirectory(const QString &path) const;

signals:
    // Log lines came outside a call (queued, once for several lines).
    void logged();

private:
    void restoreCursor();
    QWebView *viewNamed(const QString &name) const;
    void placeInspector(QWidget *inspector, const QString &title);

    QxHostView *m_hostView;
    PlaygroundServer *m_server;
    bool m_waitCursor = false;
};

#endif // PLAYGROUNDHOST_H
