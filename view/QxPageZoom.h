// SPDX-License-Identifier: MIT
#ifndef QXPAGEZOOM_H
#define QXPAGEZOOM_H

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWebPage;
class QWidget;

// A view's zoom: the whole page or its text only, kept across loads and
// across the pages the view makes. The user's Ctrl+wheel and Ctrl+plus,
// minus and 0 zoom only when the host lets them.
class QxPageZoom : public QObject
{
    Q_OBJECT

public:
    static constexpr double minimum = 0.25;
    static constexpr double maximum = 5.0;

    QxPageZoom(QWidget *view, QObject *parent);

    void setPage(QWebPage *page);
    // False, with nothing changed, for a factor outside [minimum, maximum].
    bool setZoom(double factor, bool textOnly);
    double factor() const { return m_factor; }
    bool textOnly() const { return m_textOnly; }
    void setUserZoomEnabled(bool enabled) { m_userZoom = enabled; }
    bool userZoomEnabled() const { return m_userZoom; }

Q_SIGNALS:
    void changed(double factor, bool textOnly);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    // One step up or down the usual zoom levels, or back to 1 for steps 0.
    void step(int steps);

    QWidget *const m_view;
    QPointer<QWebPage> m_page;
    double m_factor = 1.0;
    bool m_textOnly = false;
    bool m_userZoom = false;
};

#endif // QXPAGEZOOM_H
