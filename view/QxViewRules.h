#ifndef QXVIEWRULES_H
#define QXVIEWRULES_H

#include <QtCore/QString>

// The pure rules behind the view's navigation slots, apart from any view so
// that they can be checked on their own.
class QxViewRules
{
public:
    QxViewRules() = delete;

    // The location rule of nav and autoNav: the text, parsed tolerantly,
    // from which the URL to load is made. A path without a scheme lands in
    // applicationDir. Empty when the location is empty.
    static QString resolveUrl(const QString &location, const QString &applicationDir);

    // text made safe to sit inside a quoted CSS string: nothing in it can
    // end the string and change what the selector means.
    static QString cssStringContent(const QString &text);
};

#endif // QXVIEWRULES_H
