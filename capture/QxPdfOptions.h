// SPDX-License-Identifier: MIT
#ifndef QXPDFOPTIONS_H
#define QXPDFOPTIONS_H

#include <QtCore/QMarginsF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>

// How a page is printed to a PDF file: the paper, the margins, what is
// printed beside the page's own contents.
struct QxPdfOptions {
    QPageSize pageSize { QPageSize::A4 };
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // In millimetres; the header and the footer are printed in the top and
    // bottom margins.
    QMarginsF margins { 10, 10, 10, 10 };
    // Whether the page's background colours and images are printed.
    bool background = true;
    // Whether the PDF gets bookmarks from the document's h1 to h6 headings.
    bool outline = true;
    // Texts at the left, the centre and the right of every page's header and
    // footer, in which [page], [pages], [title], [url] and [date] stand for
    // the page's number, the number of pages, the document's title, its
    // address (without user name or password) and the day (YYYY-MM-DD).
    QString headerLeft;
    QString headerCenter;
    QString headerRight;
    QString footerLeft;
    QString footerCenter;
    QString footerRight;
    // Of the header and footer text, in points.
    qreal fontSize = 9;

    // The size a name gives: a paper's name as QPageSize keys it ("A4",
    // "Letter", "Legal", case aside) or WIDTHxHEIGHT in mm or in ("210x297mm",
    // "8.5x11in") from 10 mm to 5000 mm a side; false for any other text.
    static bool pageSizeNamed(const QString &name, QPageSize *size);

    // Millimetres from 0 to 500: one number for every margin, or
    // TOP,RIGHT,BOTTOM,LEFT; false for any other text.
    static bool marginsNamed(const QString &text, QMarginsF *margins);

    // The options a map names, over the defaults: "pageSize", "orientation"
    // ("portrait" or "landscape"), "margins" (as marginsNamed takes them, or
    // a number), "background", "outline", "headerLeft" ... "footerRight",
    // "fontSize". False, with the reason, for a key it does not know or a
    // value that is none of its key's; nothing is taken then.
    static bool fromMap(const QVariantMap &map, QxPdfOptions *options, QString *error);

    // Whether the margins leave room on the page for its contents.
    bool marginsFit() const;

    bool hasHeader() const { return !(headerLeft + headerCenter + headerRight).isEmpty(); }
    bool hasFooter() const { return !(footerLeft + footerCenter + footerRight).isEmpty(); }
};

#endif // QXPDFOPTIONS_H
