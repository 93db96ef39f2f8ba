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

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const qint64 maxRectSide = 1000000;

// The names of each format, for --format and as extensions.
struct FormatName {
    const char *name;
    CaptureOptions::Format format;
};
const FormatName formatNames[] = {
    { "png", CaptureOptions::Format::Png },
    { "jpg", CaptureOptions::Format::Jpeg },
    { "jpeg", CaptureOptions::Format::Jpeg },
    { "pdf", CaptureOptions::Format::Pdf },
};

// Options that apply to one kind of output only.
enum class Applies {
    Any,
    Picture,
    Pdf,
};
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
                             .arg(QLatin1String(names[i]))
                             .arg(least)
                             .arg(most)
                             .arg(fields.at(i));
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

// Text that must hold more than white space.
bool takeText(const QString &option, const QString &value, QString *field, QString *error)
{
    *field = value;
    if (!value.trimmed().isEmpty())
        return true;
    *error = QStringLiteral("%1 must not be empty").arg(option);
    return false;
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

struct CaptureOptions::Option {
    const char *name;
    const char *valueName; // null for a switch
    const char *description;
    // Handed on to each item of a batch.
    bool item;
    Applies applies;
    // Takes the value (empty for a switch) into options; false with a message.
    bool (*take)(CaptureOptions *options, const QString &value, QString *error);
};

const std::vector<CaptureOptions::Option> &CaptureOptions::optionTable()
{
    using Options = CaptureOptions;
    static const std::vector<Option> table {
        { "size", "WxH", "Viewport size (default 1024x768).", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              if (parseSize(value, &o->viewport))
                  return true;
              *error = QStringLiteral("--size wants WIDTHxHEIGHT between 1 and 16384, not '%1'").arg(value);
              return false;
          } },
        { "rect", "X,Y,W,H", "Rectangle of the page (or of the element) to write; default: all of it.", true, Applies::Picture,
          [](Options *o, const QString &value, QString *error) { return parseRect(value, &o->rect, error); } },
        { "selector", "css", "Capture the first element matching this CSS selector.", true, Applies::Picture,
          [](Options *o, const QString &value, QString *error) { return takeText(QStringLiteral("--selector"), value, &o->selector, error); } },
        { "format", "format", "png, jpg or pdf (default: from OUT's extension).", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              o->m_givenFormat = formatNamed(value);
              if (o->m_givenFormat != Format::Unknown)
                  return true;
              *error = QStringLiteral("--format wants png, jpg or pdf, not '%1'").arg(value);
              return false;
          } },
        { "quality", "n", "JPEG quality, 0 to 100 (default: the writer's, 75).", true, Applies::Picture,
          [](Options *o, const QString &value, QString *error) {
              bool ok = false;
              o->quality = value.toInt(&ok);
              if (ok && o->quality >= 0 && o->quality <= 100)
                  return true;
              *error = QStringLiteral("--quality wants a number from 0 to 100, not '%1'").arg(value);
              return false;
          } },
        { "png-compression", "kind", "PNG pictures: fast (the default: the tool's own encoder) or small (zlib: a quarter "
                                     "smaller, slower).",
          true, Applies::Picture,
          [](Options *o, const QString &value, QString *error) {
              if (value == QLatin1String("fast") || value == QLatin1String("small")) {
                  o->smallPng = value == QLatin1String("small");
                  return true;
              }
              *error = QStringLiteral("--png-compression wants fast or small, not '%1'").arg(value);
              return false;
          } },
        { "scale", "factor", "Device pixels per CSS pixel, 0.1 to 8 (default 1); the page keeps the --size width.", true, Applies::Picture,
          [](Options *o, const QString &value, QString *error) {
              bool ok = false;
              o->scale = value.toDouble(&ok);
              if (ok && std::isfinite(o->scale) && o->scale >= 0.1 && o->scale <= 8)
                  return true;
              *error = QStringLiteral("--scale wants a number from 0.1 to 8, not '%1'").arg(value);
              return false;
          } },
        { "page-size", "name", "PDF paper: A4 (the default), Letter, Legal, A3, ... or WIDTHxHEIGHTmm or WIDTHxHEIGHTin.", true,
          Applies::Pdf,
          [](Options *o, const QString &value, QString *error) {
              if (QxPdfOptions::pageSizeNamed(value, &o->pdf.pageSize))
                  return true;
              *error = QStringLiteral("--page-size wants a paper's name (A4, Letter, ...) or WIDTHxHEIGHTmm or WIDTHxHEIGHTin "
                                      "from 10 mm to 5000 mm a side, not '%1'")
                               .arg(value);
              return false;
          } },
        { "orientation", "way", "PDF pages portrait (the default) or landscape.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *error) {
              if (value == QLatin1String("portrait") || value == QLatin1String("landscape")) {
                  o->pdf.orientation = value == QLatin1String("portrait") ? QPageLayout::Portrait : QPageLayout::Landscape;
                  return true;
              }
              *error = QStringLiteral("--orientation wants portrait or landscape, not '%1'").arg(value);
              return false;
          } },
        { "margins", "mm", "PDF margins in millimetres: one for all, or TOP,RIGHT,BOTTOM,LEFT (default 10).", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *error) {
              if (QxPdfOptions::marginsNamed(value, &o->pdf.margins))
                  return true;
              *error = QStringLiteral("--margins wants millimetres from 0 to 500, one number or TOP,RIGHT,BOTTOM,LEFT, not '%1'").arg(value);
              return false;
          } },
        { "no-background", nullptr, "Print no background colours or images in a PDF.", true, Applies::Pdf,
          [](Options *o, const QString &, QString *) { o->pdf.background = false; return true; } },
        { "no-outline", nullptr, "Give a PDF no outline (bookmarks from the page's headings).", true, Applies::Pdf,
          [](Options *o, const QString &, QString *) { o->pdf.outline = false; return true; } },
        { "header-left", "text", "Text at the left of every PDF page's header; [page], [pages], [title], [url] and [date] "
                                 "stand for their values.",
          true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.headerLeft = value; return true; } },
        { "header-center", "text", "Text at the centre of the header.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.headerCenter = value; return true; } },
        { "header-right", "text", "Text at the right of the header.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.headerRight = value; return true; } },
        { "footer-left", "text", "Text at the left of every PDF page's footer.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.footerLeft = value; return true; } },
        { "footer-center", "text", "Text at the centre of the footer.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.footerCenter = value; return true; } },
        { "footer-right", "text", "Text at the right of the footer.", true, Applies::Pdf,
          [](Options *o, const QString &value, QString *) { o->pdf.footerRight = value; return true; } },
        { "user-agent", "text", "User-agent string.", true, Applies::Any,
          [](Options *o, const QString &value, QString *) { o->userAgent = value; return true; } },
        { "proxy", "url", "Proxy: http://HOST:PORT or socks5://[USER:PASSWORD@]HOST:PORT.", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) { return parseProxy(value, o, error); } },
        { "cookie-file", "file", "Cookie file to read and update (the format of setCookiePath).", true, Applies::Any,
          [](Options *o, const QString &value, QString *) { o->cookieFile = value; return true; } },
        { "cache", "dir", "Keep a disk cache in this directory (default: none, every page comes from the network).", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              o->cacheDirectory = value;
              if (!value.isEmpty())
                  return true;
              *error = QStringLiteral("--cache wants a directory");
              return false;
          } },
        { "no-images", nullptr, "Do not load images.", true, Applies::Any,
          [](Options *o, const QString &, QString *) { o->images = false; return true; } },
        { "no-javascript", nullptr, "Do not run the page's scripts.", true, Applies::Any,
          [](Options *o, const QString &, QString *) { o->javascript = false; return true; } },
        { "timeout", "seconds", "Give up after this many seconds (default 30), waits and the writing included.", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              if (parseMilliseconds(value, 1000, 1, &o->timeoutMs))
                  return true;
              *error = QStringLiteral("--timeout wants a number of seconds above 0 and up to 86400, not '%1'").arg(value);
              return false;
          } },
        { "delay", "ms", "Wait this many milliseconds after the load before capturing.", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              if (parseMilliseconds(value, 1, 0, &o->delayMs))
                  return true;
              *error = QStringLiteral("--delay wants a number of milliseconds up to a day, not '%1'").arg(value);
              return false;
          } },
        { "wait-for", "css", "Capture once an element matching this CSS selector exists.", true, Applies::Any,
          [](Options *o, const QString &value, QString *error) { return takeText(QStringLiteral("--wait-for"), value, &o->waitFor, error); } },
        { "wait-js", "expr", "Capture once this JavaScript expression is true in the page.", true, Applies::Any,
          [](Options *o, const QString &value, QString *) { o->waitJs = value; return true; } },
        { "plugin-dir", "dir", "Directory holding the QxWebkit plug-in.", true, Applies::Any,
          [](Options *o, const QString &value, QString *) { o->pluginDirectory = value; return true; } },
        { "batch", "file", "Capture every 'URL OUT' line of this file (- for standard input; \"quotes\" around a name with "
                           "spaces) instead of URL OUT.",
          false, Applies::Any,
          [](Options *o, const QString &value, QString *) { o->batch = value; return true; } },
        { "jobs", "n", "Batch items captured at once, by as many worker processes (default: the number of cores).", false, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              bool ok = false;
              o->jobs = value.toInt(&ok);
              if (ok && o->jobs >= 1 && o->jobs <= 256)
                  return true;
              *error = QStringLiteral("--jobs wants a number of processes from 1 to 256 with --batch, not '%1'").arg(value);
              return false;
          } },
        { "report", "file", "Write one JSON line per capture to this file (- for standard output).", false, Applies::Any,
          [](Options *o, const QString &value, QString *error) {
              o->report = value;
              if (!value.isEmpty())
                  return true;
              *error = QStringLiteral("--report wants a file (or -)");
              return false;
          } },
    };
    return table;
}

CaptureOptions::Format CaptureOptions::formatNamed(const QString &name)
{
    for (const FormatName &entry : formatNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.format;
    }
    return Format::Unknown;
}

bool CaptureOptions::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
                                             "Loads URL in an embedded QxWebView, headless, and writes a picture of it to OUT (.png or .jpg) or prints it to a PDF (.pdf).\n")
                                     + CaptureStatus::helpText());
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const std::vector<Option> &table = optionTable();
    QList<QCommandLineOption> options;
    for (const Option &entry : table) {
        options << QCommandLineOption(QLatin1String(entry.name), QLatin1String(entry.description),
                                      entry.valueName ? QLatin1String(entry.valueName) : QString());
    }
    const auto optionNamed = [&](const char *name) -> QCommandLineOption & {
        const auto found = std::find_if(table.begin(), table.end(), [name](const Option &entry) { return qstrcmp(entry.name, name) == 0; });
        return options[int(found - table.begin())];
    };
    optionNamed("plugin-dir").setDefaultValue(QxHostPluginFactory::defaultPluginDirectory());
    parser.addOptions(options);
    // How a batch starts its workers; not for users.
    QCommandLineOption workerOption(QStringLiteral("worker"));
    workerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(workerOption);
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("Page to capture (a web URL or a local file)."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("Where to write the picture or the PDF: OUT.png, OUT.jpg or OUT.pdf."));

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
    if (!parseMode(parser, optionNamed("batch"), workerOption, error))
        return false;
    jobs = QThread::idealThreadCount();
    pluginDirectory = parser.value(optionNamed("plugin-dir"));
    m_itemArguments.clear();
    for (size_t i = 0; i < table.size(); ++i) {
        const QCommandLineOption &option = options.at(int(i));
        if (!parser.isSet(option))
            continue;
        const QString value = table[i].valueName ? parser.value(option) : QString();
        if (!table[i].take(this, value, error))
            return false;
        QString &kind = table[i].applies == Applies::Picture ? m_pictureOption : m_pdfOption;
        if (table[i].applies != Applies::Any && kind.isEmpty())
            kind = QStringLiteral("--") + option.names().first();
        if (table[i].item)
            m_itemArguments << QStringLiteral("--") + option.names().first();
        if (table[i].item && table[i].valueName)
            m_itemArguments << value;
    }
    // A batch shares the cores among its workers.
    encoderThreads = qBound(1, QThread::idealThreadCount() / (batch.isEmpty() ? 1 : jobs), maxEncoderThreads);
    return checkTogether(parser, error);
}

// Whether this run is one capture, a batch or a batch's worker.
bool CaptureOptions::parseMode(const QCommandLineParser &parser, const QCommandLineOption &batchOption,
                               const QCommandLineOption &workerOption, QString *error)
{
    const QStringList positional = parser.positionalArguments();
    worker = parser.isSet(workerOption);
    if (worker) {
        if (parser.isSet(batchOption) || !positional.isEmpty()) {
            *error = QStringLiteral("--worker takes its items on standard input");
            return false;
        }
    } else if (parser.isSet(batchOption)) {
        if (parser.value(batchOption).isEmpty() || !positional.isEmpty()) {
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
    return true;
}

// The rules that tie one option to another.
bool CaptureOptions::checkTogether(const QCommandLineParser &parser, QString *error)
{
    if (parser.isSet(QStringLiteral("jobs")) && batch.isEmpty()) {
        *error = QStringLiteral("--jobs wants a number of processes from 1 to 256 with --batch, not '%1'")
                         .arg(parser.value(QStringLiteral("jobs")));
        return false;
    }
    if (parser.isSet(QStringLiteral("wait-js")) && (waitJs.trimmed().isEmpty() || !javascript)) {
        *error = QStringLiteral("--wait-js wants an expression, and the page's scripts on (no --no-javascript)");
        return false;
    }
    format = m_givenFormat;
    if (!fits(m_givenFormat, error))
        return false;
    return output.isEmpty() || setItem(url, output, error);
}

bool CaptureOptions::setItem(const QString &itemUrl, const QString &itemOutput, QString *error)
{
    url = itemUrl;
    output = itemOutput;
    format = m_givenFormat == Format::Unknown ? formatNamed(QFileInfo(output).suffix()) : m_givenFormat;
    // A target that is no file at all is refused as such when the capture starts.
    if (format == Format::Unknown && QxSaveFile::isWritableTarget(output)) {
        *error = QStringLiteral("cannot tell the format of %1: name it .png, .jpg or .pdf, or give --format").arg(output);
        return false;
    }
    return fits(format, error);
}

// Whether the options given apply to the format (any, when it is not known yet).
bool CaptureOptions::fits(Format given, QString *error) const
{
    if (quality >= 0 && given == Format::Png) {
        *error = QStringLiteral("--quality applies to JPEG pictures only");
        return false;
    }
    if (smallPng && given == Format::Jpeg) {
        *error = QStringLiteral("--png-compression applies to PNG pictures only");
        return false;
    }
    if (given == Format::Pdf && !m_pictureOption.isEmpty()) {
        *error = QStringLiteral("%1 applies to pictures only, not to a PDF").arg(m_pictureOption);
        return false;
    }
    if (given == Format::Pdf && !pdf.marginsFit()) {
        *error = QStringLiteral("--margins leave no room on the page");
        return false;
    }
    if ((given == Format::Png || given == Format::Jpeg) && !m_pdfOption.isEmpty()) {
        *error = QStringLiteral("%1 applies to PDF output only").arg(m_pdfOption);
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
