// SPDX-License-Identifier: MIT
#ifndef VIEWATTRIBUTES_H
#define VIEWATTRIBUTES_H

#include <QtWebKit/QWebSettings>

#include <QtCore/QVector>

// The settings every new view turns on: what the tests expect of it, and
// what the benchmarks turn on in a bare QWebView to do the same work.
inline const QVector<QWebSettings::WebAttribute> &viewEnabledAttributes()
{
    static const QVector<QWebSettings::WebAttribute> attributes {
        QWebSettings::DnsPrefetchEnabled,
        QWebSettings::AutoLoadImages,
        QWebSettings::ImagesEnabled,
        QWebSettings::JavascriptEnabled,
        QWebSettings::JavaEnabled,
        QWebSettings::PluginsEnabled,
        QWebSettings::JavascriptCanOpenWindows,
        QWebSettings::JavascriptCanCloseWindows,
        QWebSettings::JavascriptCanAccessClipboard,
        QWebSettings::OfflineStorageDatabaseEnabled,
        QWebSettings::OfflineWebApplicationCacheEnabled,
        QWebSettings::LocalStorageEnabled,
        QWebSettings::LocalContentCanAccessRemoteUrls,
        QWebSettings::LocalContentCanAccessFileUrls,
    };
    return attributes;
}

#endif // VIEWATTRIBUTES_H
