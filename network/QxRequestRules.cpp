// SPDX-License-Identifier: MIT
#include "QxRequestRules.h"

#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkRequest>
#include <QtWebKitWidgets/QWebFrame>

namespace {

struct ResourceName {
    QxRequestRules::Resource resource;
    const char *name;
};

const ResourceName resourceNames[] = {
    { QxRequestRules::Resource::Document, "document" },
    { QxRequestRules::Resource::Subdocument, "subdocument" },
    { QxRequestRules::Resource::Stylesheet, "stylesheet" },
    { QxRequestRules::Resource::Script, "script" },
    { QxRequestRules::Resource::Image, "image" },
    { QxRequestRules::Resource::Font, "font" },
    { QxRequestRules::Resource::Media, "media" },
    { QxRequestRules::Resource::EventStream, "eventstream" },
    { QxRequestRules::Resource::Other, "other" },
};

QxRequestRules::Resource byExtension(const QUrl &url)
{
    using Resource = QxRequestRules::Resource;
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    static const QSet<QString> images = { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("svg"),
                                          QStringLiteral("ico"), QStringLiteral("bmp"), QStringLiteral("avif") };
    static const QSet<QString> fonts = { QStringLiteral("woff"), QStringLiteral("woff2"), QStringLiteral("ttf"),
                                         QStringLiteral("otf"), QStringLiteral("eot") };
    static const QSet<QString> media = { QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("ogg"),
                                         QStringLiteral("ogv"), QStringLiteral("mp3"), QStringLiteral("wav"),
                                         QStringLiteral("m4a"), QStringLiteral("oga") };
    if (suffix == QLatin1String("js") || suffix == QLatin1String("mjs"))
        return Resource::Script;
    if (suffix == QLatin1String("css"))
        return Resource::Stylesheet;
    if (images.contains(suffix))
        return Resource::Image;
    if (fonts.contains(suffix))
        return Resource::Font;
    if (media.contains(suffix))
        return Resource::Media;
    return Resource::Other;
}

} // namespace

QxRequestRules::Resource QxRequestRules::resourceOf(const QNetworkRequest &request)
{
    const QByteArray accept = request.rawHeader("Accept");
    if (accept.startsWith("text/event-stream"))
        return Resource::EventStream;
    if (accept.startsWith("text/css"))
        return Resource::Stylesheet;
    // QtWebKit asks for HTML for every navigation of a frame.
    if (accept.startsWith("text/html")) {
        const QWebFrame *frame = qobject_cast<QWebFrame *>(request.originatingObject());
        return frame && frame->parentFrame() ? Resource::Subdocument : Resource::Document;
    }
    // Its media player asks for ranges.
    if (request.hasRawHeader("Range") && !accept.isEmpty())
        return Resource::Media;
    return byExtension(request.url());
}

QString QxRequestRules::resourceName(Resource resource)
{
    for (const ResourceName &entry : resourceNames) {
        if (entry.resource == resource)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

bool QxRequestRules::resourceFromName(const QString &name, Resource *resource)
{
    for (const ResourceName &entry : resourceNames) {
        if (name == QLatin1String(entry.name)) {
            *resource = entry.resource;
            return true;
        }
    }
    return false;
}

QString QxRequestRules::normalHost(const QString &host)
{
    QString text = host.trimmed().toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty())
        return QString();
    // What QUrl takes as the host of a URL, in its ACE form.
    QUrl url;
    url.setHost(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.host(QUrl::EncodeUnicode);
}

QString QxRequestRules::patternProblem(const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        return QStringLiteral("the pattern is empty");
    if (pattern.size() > 4096)
        return QStringLiteral("the pattern is longer than 4096 characters");
    return QString();
}

QxRequestRules::Pattern QxRequestRules::makePattern(const QString &text)
{
    // A glob of the whole URL: `*` any run of characters, all else literal.
    QString expression;
    const QStringList parts = text.split(QLatin1Char('*'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            expression += QLatin1String(".*");
        expression += QRegularExpression::escape(parts.at(i));
    }
    QRegularExpression compiled(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::DotMatchesEverythingOption);
    compiled.optimize();
    return { text, compiled };
}

bool QxRequestRules::Pattern::matches(const QString &url) const
{
    return text.isEmpty() || expression.match(url).hasMatch();
}

void QxRequestRules::blockUrl(const QString &pattern)
{
    unblockUrl(pattern);
    m_blockedUrls.append(makePattern(pattern));
}

void QxRequestRules::unblockUrl(const QString &pattern)
{
    m_blockedUrls.erase(std::remove_if(m_blockedUrls.begin(), m_blockedUrls.end(),
                                       [&pattern](const Pattern &p) { return p.text == pattern; }),
                        m_blockedUrls.end());
}

void QxRequestRules::blockResource(Resource resource, bool blocked)
{
    const unsigned bit = 1u << unsigned(resource);
    m_blockedResources = blocked ? m_blockedResources | bit : m_blockedResources & ~bit;
}

void QxRequestRules::setHeader(const QByteArray &name, const QByteArray &value, const QString &pattern)
{
    addHeaderRule(name, value.isNull() ? QByteArray("") : value, pattern);
}

void QxRequestRules::removeHeader(const QByteArray &name, const QString &pattern)
{
    addHeaderRule(name, QByteArray(), pattern);
}

void QxRequestRules::addHeaderRule(const QByteArray &name, const QByteArray &value, const QString &pattern)
{
    // The last rule for a header and a pattern is the one that holds.
    m_headers.erase(std::remove_if(m_headers.begin(), m_headers.end(),
                                   [&](const HeaderRule &rule) {
                                       return rule.name.compare(name, Qt::CaseInsensitive) == 0
                                              && rule.pattern.text == pattern;
                                   }),
                    m_headers.end());
    m_headers.append({ name, value, pattern.isEmpty() ? Pattern() : makePattern(pattern) });
}

void QxRequestRules::redirect(const QString &pattern, const QUrl &target)
{
    m_redirects.erase(std::remove_if(m_redirects.begin(), m_redirects.end(),
                                     [&pattern](const Redirect &r) { return r.pattern.text == pattern; }),
                      m_redirects.end());
    if (target.isValid())
        m_redirects.append({ makePattern(pattern), target });
}

void QxRequestRules::clear()
{
    *this = QxRequestRules();
}

bool QxRequestRules::isEmpty() const
{
    return m_blockedHosts.isEmpty() && m_blockedUrls.isEmpty() && !m_blockedResources && m_headers.isEmpty()
           && m_redirects.isEmpty();
}

QxRequestRules::Decision QxRequestRules::decide(const QNetworkRequest &request) const
{
    Decision decision;
    const QUrl &url = request.url();
    if (!m_blockedHosts.isEmpty()) {
        // The host and each domain above it: as many look-ups as labels.
        QString host = url.host(QUrl::EncodeUnicode).toLower();
        while (!host.isEmpty()) {
            if (m_blockedHosts.contains(host)) {
                decision.blockedBy = QStringLiteral("host ") + host;
                return decision;
            }
            const int dot = host.indexOf(QLatin1Char('.'));
            host = dot < 0 ? QString() : host.mid(dot + 1);
        }
    }
    if (m_blockedResources) {
        const Resource resource = resourceOf(request);
        if (m_blockedResources & (1u << unsigned(resource))) {
            decision.blockedBy = QStringLiteral("resource ") + resourceName(resource);
            return decision;
        }
    }
    if (m_blockedUrls.isEmpty() && m_redirects.isEmpty())
        return decision;
    const QString text = url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    for (const Pattern &pattern : m_blockedUrls) {
        if (pattern.matches(text)) {
            decision.blockedBy = QStringLiteral("pattern ") + pattern.text;
            return decision;
        }
    }
    for (const Redirect &redirect : m_redirects) {
        if (redirect.pattern.matches(text) && redirect.target != url) {
            decision.redirectTo = redirect.target;
            break;
        }
    }
    return decision;
}

void QxRequestRules::applyHeaders(QNetworkRequest *request) const
{
    if (m_headers.isEmpty())
        return;
    const QString text = request->url().adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    for (const HeaderRule &rule : m_headers) {
        if (!rule.pattern.matches(text))
            continue;
        // QNetworkRequest drops a header set to a null value.
        request->setRawHeader(rule.name, rule.value);
    }
}
