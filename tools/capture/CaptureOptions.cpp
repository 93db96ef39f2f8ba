#include "CaptureOptions.h"

#include <QxHostPluginFactory.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace {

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

bool parseRect(const QString &text, QRect *rect)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5}),(\\d{1,5}),(\\d{1,5}),(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QRect parsed(match.captured(1).toInt(), match.captured(2).toInt(),
                       match.captured(3).toInt(), match.captured(4).toInt());
    if (parsed.width() < 1 || parsed.height() < 1 || parsed.width() > 16384 || parsed.height() > 16384)
        return false;
    *rect = parsed;
    return true;
}

bool parseProxy(const QString &text, CaptureOptions *options, QString *error)
{
    const QUrl proxy(text, QUrl::StrictMode);
    const QString scheme = proxy.scheme().toLower();
    if (!proxy.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("socks5"))
        || proxy.host().isEmpty() || proxy.port() < 1 || (!proxy.path().isEmpty() && proxy.path() != QLatin1String("/"))) {
        *error = QStringLiteral("--proxy wants http://HOST:PORT or socks5://[USER:PASSWORD@]HOST:PORT, not '%1'").arg(text);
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
    if (!ok || number * scale < minimum || number * scale > 24 * 3600 * 1000.0)
        return false;
    *value = int(number * scale);
    return true;
}

} // namespace

bool CaptureOptions::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads URL in an embedded QxWebView, headless, and writes a PNG picture of it to OUT.png.\n"
        "Exit codes: 0 written, 1 plug-in not found, 2 bad argument, 3 load failed,\n"
        "4 time-out, 5 output not writable, 6 nothing to capture."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Viewport size (default 1024x768)."), QStringLiteral("WxH"));
    const QCommandLineOption rectOption(QStringLiteral("rect"),
        QStringLiteral("Rectangle of the page (or of the element) to write; default: all of it."), QStringLiteral("X,Y,W,H"));
    const QCommandLineOption selectorOption(QStringLiteral("selector"),
        QStringLiteral("Capture the first element matching this CSS selector."), QStringLiteral("css"));
    const QCommandLineOption userAgentOption(QStringLiteral("user-agent"), QStringLiteral("User-agent string."), QStringLiteral("text"));
    const QCommandLineOption proxyOption(QStringLiteral("proxy"),
        QStringLiteral("Proxy: http://HOST:PORT or socks5://[USER:PASSWORD@]HOST:PORT."), QStringLiteral("url"));
    const QCommandLineOption cookieOption(QStringLiteral("cookie-file"),
        QStringLiteral("Cookie file to read and update (the format of setCookiePath)."), QStringLiteral("file"));
    const QCommandLineOption noImagesOption(QStringLiteral("no-images"), QStringLiteral("Do not load images."));
    const QCommandLineOption noJavascriptOption(QStringLiteral("no-javascript"), QStringLiteral("Do not run the page's scripts."));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
        QStringLiteral("Give up after this many seconds (default 30)."), QStringLiteral("seconds"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
        QStringLiteral("Wait this many milliseconds after the load before capturing."), QStringLiteral("ms"));
    const QCommandLineOption pluginDirOption(QStringLiteral("plugin-dir"),
        QStringLiteral("Directory holding the QxWebkit plug-in."), QStringLiteral("dir"), QxHostPluginFactory::defaultPluginDirectory());
    parser.addOptions({ sizeOption, rectOption, selectorOption, userAgentOption, proxyOption, cookieOption,
                        noImagesOption, noJavascriptOption, timeoutOption, delayOption, pluginDirOption });
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("Page to capture (a web URL or a local file)."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("Where to write the picture."));

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(helpOption)) {
        helpText = parser.helpText();
        return true;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        *error = QStringLiteral("expected URL and OUT.png, got %1 argument(s)").arg(positional.size());
        return false;
    }
    url = positional.at(0);
    output = positional.at(1);
    if (url.isEmpty() || output.isEmpty()) {
        *error = QStringLiteral("URL and OUT.png must not be empty");
        return false;
    }
    if (parser.isSet(sizeOption) && !parseSize(parser.value(sizeOption), &viewport)) {
        *error = QStringLiteral("--size wants WIDTHxHEIGHT between 1 and 16384, not '%1'").arg(parser.value(sizeOption));
        return false;
    }
    if (parser.isSet(rectOption) && !parseRect(parser.value(rectOption), &rect)) {
        *error = QStringLiteral("--rect wants X,Y,WIDTH,HEIGHT with a size between 1 and 16384, not '%1'").arg(parser.value(rectOption));
        return false;
    }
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
        *error = QStringLiteral("--timeout wants a positive number of seconds, not '%1'").arg(parser.value(timeoutOption));
        return false;
    }
    if (parser.isSet(delayOption) && !parseMilliseconds(parser.value(delayOption), 1, 0, &delayMs)) {
        *error = QStringLiteral("--delay wants a number of milliseconds, not '%1'").arg(parser.value(delayOption));
        return false;
    }
    userAgent = parser.value(userAgentOption);
    cookieFile = parser.value(cookieOption);
    images = !parser.isSet(noImagesOption);
    javascript = !parser.isSet(noJavascriptOption);
    pluginDirectory = parser.value(pluginDirOption);
    return true;
}

QVariantMap CaptureOptions::toVariantMap() const
{
    return {
        { QStringLiteral("url"), url },
        { QStringLiteral("width"), viewport.width() },
        { QStringLiteral("height"), viewport.height() },
        { QStringLiteral("rect"), QVariantList { rect.x(), rect.y(), rect.width(), rect.height() } },
        { QStringLiteral("selector"), selector },
        { QStringLiteral("userAgent"), userAgent },
        { QStringLiteral("proxyType"), proxyType },
        { QStringLiteral("proxyHost"), proxyHost },
        { QStringLiteral("proxyPort"), proxyPort },
        { QStringLiteral("proxyUser"), proxyUser },
        { QStringLiteral("proxyPassword"), proxyPassword },
        { QStringLiteral("cookieFile"), cookieFile },
        { QStringLiteral("images"), images },
        { QStringLiteral("javascript"), javascript },
        { QStringLiteral("delay"), delayMs },
    };
}
