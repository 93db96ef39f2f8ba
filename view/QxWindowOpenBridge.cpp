// SPDX-License-Identifier: MIT
#include "QxWindowOpenBridge.h"

namespace {

// The bridge is on the window object only while this runs: the wrapper keeps
// it in its closure and removes the global.
const char bridgeName[] = "__qxWindowOpenBridge";

const char wrapper[] = R"JS((function (bridge) {
    var open = window.open;
    if (!bridge || typeof open !== 'function')
        return;
    window.open = function (url, name, features) {
        try { bridge.opening(features === undefined || features === null ? '' : String(features)); } catch (e) {}
        try {
            return open.apply(this, arguments);
        } finally {
            try { bridge.opened(); } catch (e) {}
        }
    };
})(window.__qxWindowOpenBridge);
delete window.__qxWindowOpenBridge;)JS";

} // namespace

QxWindowOpenBridge::QxWindowOpenBridge(std::function<bool()> listened, QObject *parent)
    : QxFrameScriptBridge(bridgeName, wrapper, std::move(listened), parent)
{
}

QString QxWindowOpenBridge::features() const
{
    return m_features;
}

void QxWindowOpenBridge::opening(const QString &features)
{
    m_features = features;
}

void QxWindowOpenBridge::opened()
{
    m_features.clear();
}
