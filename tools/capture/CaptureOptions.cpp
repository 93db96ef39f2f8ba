// SPDX-License-Identifier: MIT
#include "CaptureOptions.h"

#include "CaptureStatus.h"

#include <QxHostPluginFactory.h>
#include <QxLogging.h>
#include <QxSaveFile.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <climits>
#include <cmath>

namespace {

const qint64 maxRectSide = 1000000;

// The format the extension names, empty for one the tool does not write.
QByteArray formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpg";
    return QByteArray();
}

bool parseSize(const QString &text, QSize *size)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    // Beyond this the page image alone would take gigabytes.
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return false;
    *size = QSize(width, height);
    return true;
}

// Each field is checked on its own, so that the message names the one at fault.
bool parseRect(const QString &text, QRect *rect, QString *error)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4) {
        *error = QStringLiteral("--rect wants X,Y,WIDTH,HEIGHT, not '%1'").arg(text);
        return false;
    }
    static const char *const names[] = { "X offset", "Y offset", "width", "height" };
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const qint64 least = i < 2 ? 0 : 1;
        const qint64 most = i < 2 ? INT_MAX : maxRectSide;
        bool ok = false;
        const qint64 value = fields.at(i).toLongLong(&ok);
        if (!ok || value < least || value > most) {
            *error = QStringLiteral("--rect: the %1 must be a whole number from %2 to %3, not '%4'")
                             .arg(QLatin1String(names[i])).arg(least).arg(most).arg(fields.at(i));
            return false;
        }
        values[i] = int(value);
    }
    *rect = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

bool parseProxy(const QString &text, CaptureOptions *options, QString *error)
{
    const QUrl proxy(text, QUrl::StrictMode);
    const QString scheme = proxy.scheme().toLower();
    if (!proxy.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("socks5"))
        || proxy.host().isEmpty() || proxy.port() < 1 || (!proxy.path().isEmpty() && proxy.path() != QLatin1String("/"))) {
        *error = QStringLiteral("--proxy wants http://HOST:PORT or socks5://[USER:PASSWORD@]HOST:PORT, not '%1'")
                         .arg(QxLogging::shownUrl(text));
        return false;
    }
    if (scheme == QLatin1String("http") && !proxy.userName().isEmpty()) {
        *error = QStringLiteral("--proxy: an HTTP proxy takes no user name or password");
        return false;
    }
    options->proxyType = scheme;
    options->proxyHost = proxy.host();
    options->proxyPort = proxy.port();
    options->proxyUser = proxy.userName();
    options->proxyPassword = proxy.password();
    return true;
}

bool parseMilliseconds(const QString &text, double scale, int minimum, int *value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    // NaN passes every comparison below: it is refused first.
    if (!ok || !std::isfinite(number) || number * scale < minimum || number * scale > 24 * 3600 * 1000.0)
        return false;
    *value = int(number * scale);
    return true;
}

} // namespace

bool CaptureOptions::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads URL in an embedded QxWebView, headless, and writes a picture of it to OUT (.png or .jpg).\n")
        + CaptureStatus::helpText());
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Viewport size (default 1024x768)."), QStringLiteral("WxH"));
    const QCommandLineOption rectOption(QStringLiteral("rect"),
        QStringLiteral("Rectangle of the page (or of the element) to write; default: all of it."), QStringLiteral("X,Y,W,H"));
    const QCommandLineOption selectorOption(QStringLiteral("selector"),
        QStringLiteral("Capture the first element matching this CSS selector."), QStringLiteral("css"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
        QStringLiteral("png or jpg (default: from OUT's extension)."), QStringLiteral("format"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
        QStringLiteral("JPEG quality, 0 to 100 (default: the writer's, 75)."), QStringLiteral("n"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
        QStringLiteral("Device pixels per CSS pixel, 0.1 to 8 (default 1); the page keeps the --size width."), QStringLiteral("factor"));
    const QCommandLineOption userAgentOption(QStringLiteral("user-agent"), QStringLiteral("User-agent string."), QStringLiteral("text"));
    const QCommandLineOption proxyOption(QStringLiteral("proxy"),
        QStringLiteral("Proxy: http://HOST:PORT or socks5://[USER:PASSWORD@]HOST:PORT."), QStringLiteral("url"));
    const QCommandLineOption cookieOption(QStringLiteral("cookie-file"),
        QStringLiteral("Cookie file to read and update (the format of setCookiePath)."), QStringLiteral("file"));
    const QCommandLineOption cacheOption(QStringLiteral("cache"),
        QStringLiteral("Keep a disk cache in this directory (default: none, every page comes from the network)."), QStringLiteral("dir"));
    const QCommandLineOption noImagesOption(QStringLiteral("no-images"), QStringLiteral("Do not load images."));
    const QCommandLineOption noJavascriptOption(QStringLiteral("no-javascript"), QStringLiteral("Do not run the page's scripts."));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
        QStringLiteral("Give up after this many seconds (default 30), waits and the writing included."), QStringLiteral("seconds"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
        QStringLiteral("Wait this many milliseconds after the load before capturing."), QStringLiteral("ms"));
    const QCommandLineOption waitForOption(QStringLiteral("wait-for"),
        QStringLiteral("Capture once an element matching this CSS selector exists."), QStringLiteral("css"));
    const QCommandLineOption waitJsOption(QStringLiteral("wait-js"),
        QStringLiteral("Capture once this JavaScript expression is true in the page."), QStringLiteral("expr"));
    const QCommandLineOption pluginDirOption(QStringLiteral("plugin-dir"),
        QStringLiteral("Directory holding the QxWebkit plug-in."), QStringLiteral("dir"), QxHostPluginFactory::defaultPluginDirectory());
    const QCommandLineOption batchOption(QStringLiteral("batch"),
        QStringLiteral("Capture every 'URL OUT' line of this file (- for standard input; \"quotes\" around a name with spaces) instead of URL OUT."), QStringLiteral("file"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
        QStringLiteral("Batch items captured at once, by as many worker processes (default: the number of cores)."), QStringLiteral("n"));
    const QCommandLineOption reportOption(QStringLiteral("report"),
        QStringLiteral("Write one JSON line per capture to this file (- for standard output)."), QStringLiteral("file"));
    // How a batch starts its workers; not for users.
    QCommandLineOption workerOption(QStringLiteral("worker"));
    workerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    // What each item of a batch is run with.
    const QList<QCommandLineOption> itemOptions { sizeOption, rectOption, selectorOption, formatOption, qualityOption,
        scaleOption, userAgentOption, proxyOption, cookieOption, cacheOption, noImagesOption, noJavascriptOption,
        timeoutOption, delayOption, waitForOption, waitJsOption, pluginDirOption };
    parser.addOptions(itemOptions);
    parser.addOptions({ batchOption, jobsOption, reportOption, workerOption });
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("Page to capture (a web URL or a local file)."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("Where to write the picture: OUT.png or OUT.jpg."));

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(helpOption)) {
        helpText = parser.helpText();
        return true;
    }
    if (parser.isSet(versionOption)) {
        helpText = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return true;
    }
    const QStringList positional = parser.positionalArguments();
    batch = parser.value(batchOption);
    worker = parser.isSet(workerOption);
    if (worker) {
        if (parser.isSet(batchOption) || !positional.isEmpty()) {
            *error = QStringLiteral("--worker takes its items on standard input");
            return false;
        }
    } else if (parser.isSet(batchOption)) {
        if (batch.isEmpty() || !positional.isEmpty()) {
            *error = QStringLiteral("--batch wants a file (or -) and no URL or OUT beside it");
            return false;
        }
    } else if (positional.size() != 2) {
        *error = QStringLiteral("expected URL and OUT, got %1 argument(s)").arg(positional.size());
        return false;
    } else {
        url = positional.at(0);
        output = positional.at(1);
        if (url.isEmpty() || output.isEmpty()) {
            *error = QStringLiteral("URL and OUT must not be empty");
            return false;
        }
    }
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        jobs = parser.value(jobsOption).toInt(&ok);
        if (!parser.isSet(batchOption) || !ok || jobs < 1 || jobs > 256) {
            *error = QStringLiteral("--jobs wants a number of processes from 1 to 256 with --batch, not '%1'").arg(parser.value(jobsOption));
            return false;
        }
    } else {
        jobs = QThread::idealThreadCount();
    }
    if (parser.isSet(reportOption)) {
        report = parser.value(reportOption);
        if (report.isEmpty()) {
            *error = QStringLiteral("--report wants a file (or -)");
            return false;
        }
    }
    if (parser.isSet(formatOption)) {
        m_givenFormat = parser.value(formatOption).toLower().toLatin1();
        if (m_givenFormat == "jpeg")
            m_givenFormat = "jpg";
        if (m_givenFormat != "png" && m_givenFormat != "jpg") {
            *error = QStringLiteral("--format wants png or jpg, not '%1'").arg(parser.value(formatOption));
            return false;
        }
    }
    if (parser.isSet(qualityOption)) {
        bool ok = false;
        quality = parser.value(qualityOption).toInt(&ok);
        if (!ok || quality < 0 || quality > 100) {
            *error = QStringLiteral("--quality wants a number from 0 to 100, not '%1'").arg(parser.value(qualityOption));
            return false;
        }
        m_qualityGiven = true;
        if (m_givenFormat == "png") {
            *error = QStringLiteral("--quality applies to JPEG pictures only");
            return false;
        }
    }
    format = m_givenFormat;
    if (!output.isEmpty() && !setItem(url, output, error))
        return false;
    if (parser.isSet(scaleOption)) {
        bool ok = false;
        scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || !std::isfinite(scale) || scale < 0.1 || scale > 8) {
            *error = QStringLiteral("--scale wants a number from 0.1 to 8, not '%1'").arg(parser.value(scaleOption));
            return false;
        }
    }
    if (parser.isSet(sizeOption) && !parseSize(parser.value(sizeOption), &viewport)) {
        *error = QStringLiteral("--size wants WIDTHxHEIGHT between 1 and 16384, not '%1'").arg(parser.value(sizeOption));
        return false;
    }
    if (parser.isSet(rectOption) && !parseRect(parser.value(rectOption), &rect, error))
        return false;
    if (parser.isSet(selectorOption)) {
        selector = parser.value(selectorOption);
        if (selector.trimmed().isEmpty()) {
            *error = QStringLiteral("--selector must not be empty");
            return false;
        }
    }
    if (parser.isSet(proxyOption) && !parseProxy(parser.value(proxyOption), this, error))
        return false;
    if (parser.isSet(timeoutOption) && !parseMilliseconds(parser.value(timeoutOption), 1000, 1, &timeoutMs)) {
        *error = QStringLiteral("--timeout wants a number of seconds above 0 and up to 86400, not '%1'").arg(parser.value(timeoutOption));
        return false;
    }
    if (parser.isSet(delayOption) && !parseMilliseconds(parser.value(delayOption), 1, 0, &delayMs)) {
        *error = QStringLiteral("--delay wants a number of milliseconds up to a day, not '%1'").arg(parser.value(delayOption));
        return false;
    }
    javascript = !parser.isSet(noJavascriptOption);
    if (parser.isSet(waitForOption)) {
        waitFor = parser.value(waitForOption);
        if (waitFor.trimmed().isEmpty()) {
            *error = QStringLiteral("--wait-for must not be empty");
            return false;
        }
    }
    if (parser.isSet(waitJsOption)) {
        waitJs = parser.value(waitJsOption);
        if (waitJs.trimmed().isEmpty() || !javascript) {
            *error = QStringLiteral("--wait-js wants an expression, and the page's scripts on (no --no-javascript)");
            return false;
        }
    }
    if (parser.isSet(cacheOption)) {
        cacheDirectory = parser.value(cacheOption);
        if (cacheDirectory.isEmpty()) {
            *error = QStringLiteral("--cache wants a directory");
            return false;
        }
    }
    userAgent = parser.value(userAgentOption);
    cookieFile = parser.value(cookieOption);
    images = !parser.isSet(noImagesOption);
    pluginDirectory = parser.value(pluginDirOption);

    m_itemArguments.clear();
    for (const QCommandLineOption &option : itemOptions) {
        if (!parser.isSet(option))
            continue;
        m_itemArguments << QStringLiteral("--") + option.names().first();
        if (!option.valueName().isEmpty())
            m_itemArguments << parser.value(option);
    }
    return true;
}

bool CaptureOptions::setItem(const QString &itemUrl, const QString &itemOutput, QString *error)
{
    url = itemUrl;
    output = itemOutput;
    format = m_givenFormat.isEmpty() ? formatOf(output) : m_givenFormat;
    // A target that is no file at all is refused as such when the capture starts.
    if (format.isEmpty() && QxSaveFile::isWritableTarget(output)) {
        *error = QStringLiteral("cannot tell the format of %1: name it .png or .jpg, or give --format").arg(output);
        return false;
    }
    if (m_qualityGiven && format == "png") {
        *error = QStringLiteral("--quality applies to JPEG pictures only");
        return false;
    }
    return true;
}

QVariantMap CaptureOptions::toVariantMap() const
{
    return {
        // The page makes its view with the plug-in's own type.
        { QStringLiteral("mimeType"), QStringLiteral(QxWebKitPluginInterface_mimeType) },
        { QStringLiteral("url"), url },
        { QStringLiteral("width"), viewport.width() },
        { QStringLiteral("height"), viewport.height() },
        { QStringLiteral("userAgent"), userAgent },
        { QStringLiteral("proxyType"), proxyType },
        { QStringLiteral("proxyHost"), proxyHost },
        { QStringLiteral("proxyPort"), proxyPort },
        { QStringLiteral("proxyUser"), proxyUser },
        { QStringLiteral("proxyPassword"), proxyPassword },
        { QStringLiteral("cookieFile"), cookieFile },
        { QStringLiteral("images"), images },
        { QStringLiteral("javascript"), javascript },
    };
}
