// SPDX-License-Identifier: MIT
#include "QxPdfOptions.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSizeF>

#include <cmath>

bool QxPdfOptions::pageSizeNamed(const QString &name, QPageSize *size)
{
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto sizeId = QPageSize::PageSizeId(id);
        if (sizeId != QPageSize::Custom && QPageSize::key(sizeId).compare(name, Qt::CaseInsensitive) == 0) {
            *size = QPageSize(sizeId);
            return true;
        }
    }
    static const QRegularExpression custom(QStringLiteral("^(\\d{1,4}(?:\\.\\d{1,3})?)x(\\d{1,4}(?:\\.\\d{1,3})?)(mm|in)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = custom.match(name);
    if (!match.hasMatch())
        return false;
    const bool inches = match.captured(3).compare(QLatin1String("in"), Qt::CaseInsensitive) == 0;
    const qreal toMm = inches ? 25.4 : 1;
    const qreal width = match.captured(1).toDouble() * toMm;
    const qreal height = match.captured(2).toDouble() * toMm;
    // Past 5080 mm a PDF page is larger than readers take.
    if (width < 10 || height < 10 || width > 5000 || height > 5000)
        return false;
    *size = QPageSize(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return true;
}

bool QxPdfOptions::marginsFit() const
{
    QSizeF paper = pageSize.size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        paper.transpose();
    return pageSize.isValid() && margins.left() + margins.right() < paper.width()
           && margins.top() + margins.bottom() < paper.height();
}
