// SPDX-License-Identifier: MIT
#ifndef PICTURESOURCE_H
#define PICTURESOURCE_H

#include "CaptureOptions.h"

#include <QtCore/QSize>
#include <QtCore/QString>

class QWebPage;
class QxBandSink;

// What a capture pictures, the page or the element matching --selector, as
// the options ask for it: the picture's size and its bands.
class PictureSource
{
public:
    PictureSource(QWebPage *page, const CaptureOptions &options);

    // Why there is nothing to capture ("nothing to capture: ..."), empty
    // when there is something.
    QString problem() const { return m_problem; }
    // In device pixels: the rectangle (or all of it) at the scale.
    QSize size() const { return m_size; }
    // Hands the picture to sink band by band; false when it stopped.
    bool stream(QxBandSink *sink) const;

private:
    QWebPage *m_page;
    const CaptureOptions &m_options;
    QString m_problem;
    QSize m_size;
};

#endif // PICTURESOURCE_H
