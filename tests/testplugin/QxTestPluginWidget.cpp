// SPDX-License-Identifier: MIT
#include "QxTestPluginWidget.h"

QxTestPluginWidget::QxTestPluginWidget(const QString &library, int rootSerial, const QString &mimeType,
                                       const QStringList &argumentNames)
    : QWidget(nullptr)
    , m_library(library)
    , m_rootSerial(rootSerial)
    , m_mimeType(mimeType)
    , m_argumentNames(argumentNames)
{
}
