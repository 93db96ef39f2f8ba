// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDHOST_H
#define PLAYGROUNDHOST_H

#include <QtCore/QObject>
#include <QtCore/QVariantMap>

class QxHostView;

// What the playground's host page cannot do by itself: write a picture to a
// file, fill the clipboard, show a wait cursor. The window puts it on its
// bundled host page as "playgroundHost", and on no other page.
class PlaygroundHost : public QObject
{
    Q_OBJECT

public:
    explicit PlaygroundHost(QxHostView *hostView);
    ~PlaygroundHost() override;

public slots:
    // Writes the PNG of an image result (base64, as the capture slots return
    // it) to path, whole or not at all. Returns {saved, path, bytes} or
    // {saved: false, error}.
    QVariantMap savePicture(const QString &imageResult, const QString &path);
    QString suggestedPicturePath() const;
    void copyText(const QString &text);
    // A wait cursor over the whole application until the event loop runs
    // again: through the long synchronous call the page makes next (a print
    // preview renders every page before its dialog takes events).
    void waitCursorUntilIdle();
    // Before the page removes an embedded view that may hold the focus.
    void releaseEmbeddedFocus();

private:
    void restoreCursor();

    QxHostView *m_hostView;
    bool m_waitCursor = false;
};

#endif // PLAYGROUNDHOST_H
