// SPDX-License-Identifier: MIT
#ifndef QXTESTPLUGINWIDGET_H
#define QXTESTPLUGINWIDGET_H

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

// What QxTestPlugin creates: a plain widget that tells page script which
// build made it and what it was asked for.
class QxTestPluginWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString library READ library CONSTANT)
    Q_PROPERTY(int rootSerial READ rootSerial CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
    Q_PROPERTY(QStringList argumentNames READ argumentNames CONSTANT)

public:
    QxTestPluginWidget(const QString &library, int rootSerial, const QString &mimeType,
                       const QStringList &argumentNames);

    QString library() const { return m_library; }
    int rootSerial() const { return m_rootSerial; }
    QString mimeType() const { return m_mimeType; }
    QStringList argumentNames() const { return m_argumentNames; }

private:
    const QString m_library;
    const int m_rootSerial;
    const QString m_mimeType;
    const QStringList m_argumentNames;
};

#endif // QXTESTPLUGINWIDGET_H
