// SPDX-License-Identifier: MIT
#include "QxConsoleBridge.h"

namespace {

// The bridge is on the window object only while this runs: the wrapper keeps
// it in its closure and removes the global.
const char bridgeName[] = "__qxConsoleBridge";

const char wrapper[] = R"JS((function (bridge) {
    if (!bridge || !window.console)
        return;
    function shown(value) {
        if (typeof value === 'string')
            return value;
        if (value !== null && typeof value === 'object' && !(value instanceof Error)) {
            try {
                var json = JSON.stringify(value);
                if (json !== undefined)
                    return json;
            } catch (e) {
            }
        }
        return String(value);
    }
    function text(args) {
        var rest = Array.prototype.slice.call(args), out = [];
        if (typeof rest[0] === 'string' && rest.length > 1) {
            out.push(rest.shift().replace(/%([sdifoOc%])/g, function (match, kind) {
                if (kind === '%')
                    return '%';
                if (!rest.length)
                    return match;
                var value = rest.shift();
                if (kind === 'c')
                    return '';
                if (kind === 'd' || kind === 'i')
                    return String(parseInt(value, 10));
                if (kind === 'f')
                    return String(parseFloat(value));
                return shown(value);
            }));
        }
        return out.concat(rest.map(shown)).join(' ');
    }
    // This script has no source of its own: the first frame with one called.
    function caller() {
        var lines = String(new Error().stack || '').split('\n');
        for (var i = 0; i < lines.length; ++i) {
            var match = /^[^@]*@(.+):(\d+):\d+$/.exec(lines[i]);
            if (match)
                return { source: match[1], line: parseInt(match[2], 10) };
        }
        // The engine leaves some calls from a document's own script out of
        // its stack: the document, then, on no line.
        return { source: document.URL, line: 0 };
    }
    var levels = { log: 'log', info: 'info', warn: 'warning', error: 'error', debug: 'debug',
                   trace: 'log', dir: 'log', dirxml: 'log', table: 'log' };
    Object.keys(levels).forEach(function (name) {
        var original = console[name];
        console[name] = function () {
            var at = caller();
            try { bridge.say(levels[name], text(arguments), at.source, at.line); } catch (e) {}
            if (typeof original === 'function')
                return original.apply(console, arguments);
        };
    });
    var assert = console.assert;
    console.assert = function (condition) {
        if (!condition) {
            var at = caller(), rest = Array.prototype.slice.call(arguments, 1);
            try { bridge.say('error', 'Assertion failed' + (rest.length ? ': ' + text(rest) : ''), at.source, at.line); } catch (e) {}
        }
        if (typeof assert === 'function')
            return assert.apply(console, arguments);
    };
})(window.__qxConsoleBridge);
delete window.__qxConsoleBridge;)JS";

} // namespace

QxConsoleBridge::QxConsoleBridge(std::function<bool()> listened, QObject *parent)
    : QxFrameScriptBridge(bridgeName, wrapper, std::move(listened), parent)
{
}

void QxConsoleBridge::say(const QString &level, const QString &text, const QString &source, int line)
{
    // A page left behind may still run a wrapper it was given.
    if (page())
        emit message(level, text, source, line);
}
