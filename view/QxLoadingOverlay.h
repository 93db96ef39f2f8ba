// SPDX-License-Identifier: MIT
#ifndef QXLOADINGOVERLAY_H
#define QXLOADINGOVERLAY_H

#include <QtCore/QString>

class QBoxLayout;
class QLabel;
class QMovie;
class QWidget;

// The animation a view shows over its page: a label laid out in the middle of
// the view, playing a movie from the time it is set up, and again from every
// load start to that load's end.
class QxLoadingOverlay
{
public:
    explicit QxLoadingOverlay(QWidget *view);
    ~QxLoadingOverlay();
    QxLoadingOverlay(const QxLoadingOverlay &) = delete;
    QxLoadingOverlay &operator=(const QxLoadingOverlay &) = delete;

    // Replaces the overlay; an empty path or visible false leaves none.
    // Changes nothing (a line in the log says so) when path names anything
    // but a regular file: reading a FIFO or a device would block the GUI thread.
    void set(bool visible, const QString &path, int width, int height);

    void loadStarted();
    void loadFinished();

private:
    QWidget *m_view;
    QLabel *m_label;
    QBoxLayout *m_layout;
    QMovie *m_movie;
    bool m_visible;
    int m_width;
    int m_height;
};

#endif // QXLOADINGOVERLAY_H
