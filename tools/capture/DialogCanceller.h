// SPDX-License-Identifier: MIT
#ifndef DIALOGCANCELLER_H
#define DIALOGCANCELLER_H

#include <QtCore/QObject>

// Answers every dialog of the application the moment it opens, so that a
// headless run never waits on one: a prompt comes back cancelled (the
// library's own boxes are hooked already).
class DialogCanceller : public QObject
{
    Q_OBJECT

public:
    ~DialogCanceller() override;

    void install();
    void uninstall();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // DIALOGCANCELLER_H
