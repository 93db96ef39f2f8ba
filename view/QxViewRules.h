// SPDX-License-Identifier: MIT
#ifndef QXVIEWRULES_H
#define QXVIEWRULES_H

#include <QtCore/QString>

// The pure rules behind the view's navigation slots, apart from any view so
// that they can be checked on their own.
class QxViewRules
{
public:
    QxViewRules() = delete;

    // The longest location nav and autoNav take, in characters (Chromium's
    // URL limit): anything longer is refused before any work is done on it.
    static constexpr int maxLocationLength = 2 * 1024 * 1024;

    // The location rule of nav and autoNav: the text, parsed tolerantly,
    // from which the URL to load is made. A path without a scheme lands in
    // applicationDir; white space before it and line breaks and tabs after it
    // are dropped. Empty, meaning nothing is loaded, when the location is
    // blank or longer than maxLocationLength.
    static QString resolveUrl(const QString &location, const QString &applicationDir);

    // text made safe to sit inside a quoted CSS string: nothing in it can
    // end the string and change what the selector means.
    static QString cssStringContent(const QString &text);
};

#endif // QXVIEWRULES_H
