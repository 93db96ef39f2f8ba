// SPDX-License-Identifier: MIT
#ifndef QXREQUESTRULES_H
#define QXREQUESTRULES_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QNetworkRequest;

// A view's rules for the requests its pages make: which are blocked (by
// host, by URL pattern, by the kind of resource), which go elsewhere, and
// which headers are added, replaced or removed. A blocked host blocks its
// subdomains too and is found in time independent of how many hosts are
// blocked; URL patterns are globs over the whole URL (`*` for any run of
// characters), tried in turn.
class QxRequestRules
{
public:
    // What a request is for, as far as the request tells: QtWebKit asks for
    // images, scripts, fonts and XMLHttpRequests alike with "*/*", so those
    // are told by the URL's file extension.
    enum class Resource {
        Document,
        Subdocument,
        Stylesheet,
        Script,
        Image,
        Font,
        Media,
        EventStream,
        Other,
    };
    struct Decision {
        // Why the request is blocked, for the host; empty when it is not.
        QString blockedBy;
        // Where it goes instead; empty when nowhere else.
        QUrl redirectTo;
    };

    static Resource resourceOf(const QNetworkRequest &request);
    static QString resourceName(Resource resource);
    // False for a name that is no kind of resource.
    static bool resourceFromName(const QString &name, Resource *resource);

    // A host name as rules keep it (lower case, no trailing dot), or empty
    // for text that is no host name.
    static QString normalHost(const QString &host);
    // Whether pattern is one the rules take, and why not.
    static QString patternProblem(const QString &pattern);

    void blockHost(const QString &normalHost) { m_blockedHosts.insert(normalHost); }
    void unblockHost(const QString &normalHost) { m_blockedHosts.remove(normalHost); }
    int blockedHostCount() const { return m_blockedHosts.size(); }
    void blockUrl(const QString &pattern);
    void unblockUrl(const QString &pattern);
    void blockResource(Resource resource, bool blocked);
    void setHeader(const QByteArray &name, const QByteArray &value, const QString &pattern);
    void removeHeader(const QByteArray &name, const QString &pattern);
    void redirect(const QString &pattern, const QUrl &target);
    void clear();
    bool isEmpty() const;

    Decision decide(const QNetworkRequest &request) const;
    // The request's headers as the rules leave them.
    void applyHeaders(QNetworkRequest *request) const;

private:
    struct Pattern {
        QString text;
        QRegularExpression expression;
        bool matches(const QString &url) const;
    };
    static Pattern makePattern(const QString &text);
    void addHeaderRule(const QByteArray &name, const QByteArray &value, const QString &pattern);

    struct HeaderRule {
        QByteArray name;
        // Null: the header is removed.
        QByteArray value;
        Pattern pattern;
    };
    struct Redirect {
        Pattern pattern;
        QUrl target;
    };

    QSet<QString> m_blockedHosts;
    QList<Pattern> m_blockedUrls;
    unsigned m_blockedResources = 0;
    QList<HeaderRule> m_headers;
    QList<Redirect> m_redirects;
};

#endif // QXREQUESTRULES_H
