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

bool QxPdfOptions::marginsNamed(const QString &text, QMarginsF *margins)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 1 && fields.size() != 4)
        return false;
    qreal values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = fields.at(fields.size() == 1 ? 0 : i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]) || values[i] < 0 || values[i] > 500)
            return false;
    }
    *margins = QMarginsF(values[3], values[0], values[1], values[2]);
    return true;
}

bool QxPdfOptions::fromMap(const QVariantMap &map, QxPdfOptions *options, QString *error)
{
    QxPdfOptions next = *options;
    QString *const texts[] = { &next.headerLeft, &next.headerCenter, &next.headerRight,
                               &next.footerLeft, &next.footerCenter, &next.footerRight };
    static const char *const textKeys[] = { "headerLeft", "headerCenter", "headerRight",
                                            "footerLeft", "footerCenter", "footerRight" };
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        const bool isText = value.userType() == QMetaType::QString;
        const bool isBool = value.userType() == QMetaType::Bool;
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        isNumber = isNumber && !isText && !isBool;
        bool ok = false;
        if (key == QLatin1String("pageSize")) {
            ok = isText && pageSizeNamed(value.toString(), &next.pageSize);
        } else if (key == QLatin1String("orientation")) {
            ok = isText && (value.toString() == QLatin1String("portrait") || value.toString() == QLatin1String("landscape"));
            if (ok)
                next.orientation = value.toString() == QLatin1String("portrait") ? QPageLayout::Portrait : QPageLayout::Landscape;
        } else if (key == QLatin1String("margins")) {
            ok = (isText || isNumber) && marginsNamed(isText ? value.toString() : QString::number(number, 'g', 17), &next.margins);
        } else if (key == QLatin1String("background") || key == QLatin1String("outline")) {
            ok = isBool;
            if (ok)
                (key == QLatin1String("background") ? next.background : next.outline) = value.toBool();
        } else if (key == QLatin1String("fontSize")) {
            ok = isNumber && std::isfinite(number) && number >= 4 && number <= 72;
            if (ok)
                next.fontSize = number;
        } else {
            int i = 0;
            while (i < 6 && key != QLatin1String(textKeys[i]))
                ++i;
            if (i == 6) {
                *error = QStringLiteral("\"%1\" is no PDF option").arg(key);
                return false;
            }
            ok = isText;
            if (ok)
                *texts[i] = value.toString();
        }
        if (!ok) {
            *error = QStringLiteral("the value of \"%1\" is none it takes").arg(key);
            return false;
        }
    }
    if (!next.marginsFit()) {
        *error = QStringLiteral("the margins leave no room on the page");
        return false;
    }
    *options = next;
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
