// SPDX-License-Identifier: MIT
#ifndef CAPTUREOPTIONS_H
#define CAPTUREOPTIONS_H

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <QxPdfOptions.h>

#include <vector>

class QCommandLineOption;
class QCommandLineParser;

// What one run of qxwebkit-capture is asked to do, read from its command line.
class CaptureOptions
{
public:
    // What OUT is written as.
    enum class Format {
        Unknown,
        Png,
        Jpeg,
        Pdf,
    };
    // The format named by a --format value or a file's extension, Unknown
    // for one the tool does not write.
    static Format formatNamed(const QString &name);

    // False with a one-line message in `error` for a bad command line; true
    // with `helpText` set when help or the version was asked for.
    bool parse(const QStringList &arguments, QString *error);

    // The options a batch hands on to the run of each of its items.
    QStringList itemArguments() const { return m_itemArguments; }

    // Sets the page and the picture of one capture, the format from OUT's
    // extension unless --format gave it; false with a message for an OUT
    // whose format cannot be told or does not take the options given.
    bool setItem(const QString &url, const QString &output, QString *error);

    // What the host page needs of the options (capture.options).
    QVariantMap toVariantMap() const;

    QString url;
    QString output;
    Format format = Format::Unknown;
    // PNG pictures through zlib (libpng) rather than the tool's own encoder:
    // a quarter smaller, and slower.
    bool smallPng = false;
    int quality = -1; // JPEG quality 0 to 100, -1 (not given) the writer's default
    double scale = 1; // device pixels per CSS pixel
    QSize viewport = QSize(1024, 768);
    QRect rect; // x, y, width, height; null: the whole page or element
    QString selector;
    QString userAgent;
    QString proxyType; // "", "http" or "socks5"
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    QString cookieFile;
    bool images = true;
    bool javascript = true;
    int timeoutMs = 30000;
    int delayMs = 0;
    QString waitFor; // CSS selector that must match before the capture
    QString waitJs; // expression that must be true before the capture
    QString cacheDirectory; // empty: no disk cache
    QString pluginDirectory;
    QString batch; // FILE of URL OUT lines, "-" for standard input
    int jobs = 0;
    // Threads a PNG picture is encoded on: the cores a capture has to itself
    // (a batch's worker gets its share from the batch), at most
    // maxEncoderThreads: past that, the band's painting, not its encoding,
    // is what a picture waits for.
    int encoderThreads = 1;
    static const int maxEncoderThreads = 8;
    QString report; // FILE for JSON lines, "-" for standard output
    // A batch's worker process: captures the items its batch sends on
    // standard input, one at a time, each in a page and view of its own.
    bool worker = false;
    // How a PDF is printed (--page-size, --margins, --header-left, ...).
    QxPdfOptions pdf;
    QString helpText;

private:
    // One command-line option: its name, help and how its value is taken.
    struct Option;
    static const std::vector<Option> &optionTable();
    bool parseMode(const QCommandLineParser &parser, const QCommandLineOption &batchOption,
                   const QCommandLineOption &workerOption, QString *error);
    bool checkTogether(const QCommandLineParser &parser, QString *error);
    bool fits(Format given, QString *error) const;

    QStringList m_itemArguments;
    Format m_givenFormat = Format::Unknown;
    // The first option given that only a picture takes, and the first that
    // only a PDF takes.
    QString m_pictureOption;
    QString m_pdfOption;
};

#endif // CAPTUREOPTIONS_H
