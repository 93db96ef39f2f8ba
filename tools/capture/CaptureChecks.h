// SPDX-License-Identifier: MIT
#ifndef CAPTURECHECKS_H
#define CAPTURECHECKS_H

#include <QtCore/QString>

class CaptureOptions;
class QWebFrame;

// What is checked of the options before a page is shown: each check gives
// the message that ends the run, empty when all is well.
namespace CaptureChecks {

// The picture, the cookie file and the cache directory can be written.
QString targets(const CaptureOptions &options);

// --wait-for and --selector are CSS selectors, as `frame` (the tool's own
// page, whose scripts always run) parses them.
QString selectors(QWebFrame *frame, const CaptureOptions &options);

} // namespace CaptureChecks

#endif // CAPTURECHECKS_H
