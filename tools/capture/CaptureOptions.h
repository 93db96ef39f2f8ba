#ifndef CAPTUREOPTIONS_H
#define CAPTUREOPTIONS_H

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// What one run of qxwebkit-capture is asked to do, read from its command line.
class CaptureOptions
{
public:
    // False with a one-line message in `error` for a bad command line; true
    // with `helpText` set when help or the version was asked for.
    bool parse(const QStringList &arguments, QString *error);

    // The options as the host page reads them (capture.options).
    QVariantMap toVariantMap() const;

    QString url;
    QString output;
    QSize viewport = QSize(1024, 768);
    QRect rect;              // x, y, width, height; null: the whole page or element
    QString selector;
    QString userAgent;
    QString proxyType;       // "", "http" or "socks5"
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    QString cookieFile;
    bool images = true;
    bool javascript = true;
    int timeoutMs = 30000;
    int delayMs = 0;
    QString pluginDirectory;
    QString helpText;
};

#endif // CAPTUREOPTIONS_H
