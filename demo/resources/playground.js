// SPDX-License-Identifier: MIT
// The playground's host page script: every public slot of QxWebView is driven
// from a panel and every signal is shown in the event log. Each panel action
// is a line of JavaScript, shown in the "JavaScript it ran" box and run exactly
// as the host console runs what the developer types, so what is shown can be
// copied into any host page (docs/api.md describes each call).
//
// The slots return nothing to say that they refused a call, so the views are
// driven through a wrapper that tells what each call really did: the outcome
// docs/api.md gives for its arguments, checked against the files and the page
// where it can be, and the lines the library logged during the call.
var playground = (function () {
    'use strict';

    var signals = ['onLinkClicked', 'onStatusBarMessage', 'onTitleChanged', 'onUrlChanged',
                   'onLoadStarted', 'onLoadProgress', 'onLoadFinished', 'onIconChanged',
                   'onFinished', 'onMessage', 'onAlert', 'onConfirm', 'onChooseFile'];
    // QWebView's own slots first, then QxWebView's.
    var slots = ['back', 'forward', 'reload', 'stop',
                 'clearMemory', 'eval', 'html', 'autoNav', 'nav', 'postMessage',
                 'disableImage', 'disablePlugin', 'disableJavascript', 'disableDiskCache', 'saveAsCache',
                 'setCookiePath', 'setStoragePath', 'setUserAgent',
                 'setHookAlert', 'getAlertMsg', 'setHookConfirm', 'setConfirmReturn', 'getConfirmMsg',
                 'setHookChooseFile', 'getCookie', 'setCookie', 'setCookieString', 'deleteCookie', 'clearCookie',
                 'screenshot', 'elementshot', 'elementgrab', 'noProxy', 'httpProxy', 'socks5Proxy',
                 'setLoadingVisible', 'setupJsAPIObject', 'uninstJsAPIObject',
                 'insertScript', 'removeScript', 'clearScript', 'printPreview'];
    // The companion's (browser.companion): everything beyond the view's own slots.
    var companionSignals = ['onConsoleMessage', 'onScriptError', 'onFindResult', 'onZoomChanged',
                            'onRequestBlocked', 'onSchemeRequest',
                            'onDownloadRequested', 'onDownloadProgress', 'onDownloadFinished', 'onDownloadFailed',
                            'onNewWindowRequested', 'onWindowCloseRequested', 'onPermissionRequested', 'onPermissionCanceled',
                            'onNotification', 'onPrompt', 'onPdfProgress', 'onPdfFinished'];
    var companionSlots = ['protocolVersion', 'find', 'findMatchCount', 'findCurrentMatch', 'setFindHighlightAll', 'clearFind',
                          'setZoom', 'zoomFactor', 'isTextOnlyZoom', 'setUserZoomEnabled',
                          'blockHosts', 'unblockHosts', 'blockUrl', 'unblockUrl', 'blockResource',
                          'setRequestHeader', 'removeRequestHeader', 'redirectRequests', 'clearRequestRules',
                          'blockedRequestCount', 'serveScheme', 'unserveScheme', 'answerSchemeRequest',
                          'setReplyLimits', 'replyLimits', 'setDiskCacheMaximumSize', 'diskCacheMaximumSize',
                          'acceptDownload', 'declineDownload', 'cancelDownload', 'download', 'setDownloadTimeout',
                          'adoptWindow', 'openWindowHere', 'refuseWindow', 'answerPermission', 'setPermissionTimeout',
                          'setHookPrompt', 'getPromptMsg', 'printToPdf', 'cancelPdf'];
    // The arguments each slot takes as text, and as a number: anything else
    // the bridge converts, and the playground says so.
    var textArgs = { nav: [0], autoNav: [0], html: [1], saveAsCache: [0, 1], setCookiePath: [0], setStoragePath: [0],
                     setUserAgent: [0], setConfirmReturn: [1], setHookChooseFile: [1], getCookie: [0, 1],
                     setCookie: [0, 1, 2], setCookieString: [0, 1], deleteCookie: [0, 1], clearCookie: [0],
                     elementshot: [0], httpProxy: [0], socks5Proxy: [0, 2, 3], setLoadingVisible: [1],
                     insertScript: [0, 1], removeScript: [0],
                     find: [0], blockUrl: [0], unblockUrl: [0], blockResource: [0], setRequestHeader: [0, 1, 2],
                     removeRequestHeader: [0, 1], redirectRequests: [0, 1], serveScheme: [0, 1], unserveScheme: [0],
                     answerSchemeRequest: [2], acceptDownload: [1], download: [0, 1], printToPdf: [0] };
    var numberArgs = { screenshot: [0, 1, 2, 3], elementshot: [1, 2, 3, 4], elementgrab: [0, 1], httpProxy: [1],
                       socks5Proxy: [1], setLoadingVisible: [2, 3], setZoom: [0], answerSchemeRequest: [0, 1],
                       setDiskCacheMaximumSize: [0], adoptWindow: [0], openWindowHere: [0], refuseWindow: [0],
                       answerPermission: [0], setPermissionTimeout: [0] };
    // What nav takes (docs/api.md); the address bar holds more, and says so.
    var navMaxChars = 2097152;
    // Calls that can hold the window for a while: a busy note goes up first.
    var blocking = { screenshot: true, elementshot: true, elementgrab: true, printPreview: true,
                     eval: true, html: true, saveAsCache: true, setCookiePath: true };
    // Calls that take effect even when the library warns about them.
    var takesEffect = { setCookiePath: true, httpProxy: true, socks5Proxy: true, setLoadingVisible: true,
                        disableDiskCache: true, eval: true };
    // Off in the log until asked for: they come by the dozen with every load.
    var noisy = { onLoadProgress: true, onFinished: true, onStatusBarMessage: true, onDownloadProgress: true,
                  onPdfProgress: true };
    var viewNames = ['A', 'B', 'C', 'D'];
    var maxEvents = 5000;
    var shownLogLines = 300;
    var maxTranscript = 400;
    // Longer texts are folded to their first lines, with a button to unfold.
    var foldChars = 300;
    var foldLines = 4;
    // An unfolded text shows this much at most: a picture's base64 runs to megabytes.
    var unfoldChars = 100000;
    var slowCallMs = 100;
    // The most pixels a capture makes (capture.md).
    var capturePixelBound = 134217728;

    var api = { ready: false, views: {}, events: [], active: null };
    var state = {};          // per view name: element, settings, panel fields, outputs, url, icon
    var history = [];
    var historyAt = 0;
    var logPaused = false;
    var logShowsView = {};
    var host = window.playgroundHost;

    function $(id) { return document.getElementById(id); }
    function val(id) { return $(id).value; }
    function num(id) { return parseInt($(id).value, 10) || 0; }
    function checked(id) { return $(id).checked; }
    function on(id, event, handler) { $(id).addEventListener(event, handler); }
    function click(id, handler) { on(id, 'click', handler); }
    function radio(name) {
        var chosen = document.querySelector('input[name=' + name + ']:checked');
        return chosen ? chosen.value : '';
    }
    function setText(id, value) {
        $(id).textContent = typeof value === 'string' ? value : JSON.stringify(value, null, 1);
    }
    function count(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
    function seconds(ms) { return (ms / 1000).toFixed(ms < 10000 ? 1 : 0) + ' s'; }

    // A JavaScript literal for a value, as it appears in the code shown.
    function literal(value) {
        if (value === undefined)
            return 'undefined';
        return JSON.stringify(value);
    }
    function callText(name, args) {
        return name + '(' + args.map(literal).join(', ') + ')';
    }
    // A companion slot is reached through the view's element.
    function slotPath(slot) {
        return (companionSlots.indexOf(slot) >= 0 ? 'view.companion.' : 'view.') + slot;
    }

    // The whole text of a value, as the console prints it.
    function describe(value) {
        if (value === null || value === undefined)
            return String(value);
        if (typeof value === 'function')
            return 'function';
        if (typeof value === 'object' && typeof value.retBool === 'function')
            return 'e';
        if (typeof value === 'object' && typeof value.nav === 'function')
            return 'view ' + value.objectName;
        var text;
        try {
            text = JSON.stringify(value);
        } catch (error) {
            text = undefined;
        }
        return text === undefined ? String(value) : text;
    }

    // A text in an element, folded when long; the button unfolds it. Only
    // what can be shown is kept: a result may be a picture of megabytes.
    function foldedText(text, into) {
        var body = document.createElement('span');
        body.className = 'text';
        into.appendChild(body);
        var total = text.length;
        var cut = foldChars;
        for (var at = -1, line = 0; line < foldLines; ++line) {
            at = text.indexOf('\n', at + 1);
            if (at < 0)
                break;
            if (line === foldLines - 1)
                cut = Math.min(cut, at);
        }
        if (total <= cut) {
            body.textContent = text;
            return;
        }
        // Copies of their own: a slice would keep the whole text alive.
        var short = JSON.parse(JSON.stringify(text.slice(0, cut)));
        var kept = total > unfoldChars ? JSON.parse(JSON.stringify(text.slice(0, unfoldChars))) : text;
        var open = false;
        var toggle = document.createElement('button');
        toggle.className = 'fold';
        function render() {
            if (open) {
                body.textContent = kept;
                toggle.textContent = total > unfoldChars
                        ? 'fold (the first ' + count(unfoldChars) + ' of ' + count(total) + ' characters shown)'
                        : 'fold';
            } else {
                body.textContent = short + '\u2026';
                toggle.textContent = 'show all ' + count(total) + ' characters';
            }
        }
        toggle.addEventListener('click', function (event) {
            event.stopPropagation();
            open = !open;
            render();
        });
        render();
        into.appendChild(toggle);
    }

    // ---- names only the playground has ------------------------------------------

    // Code shown for copying says so when it uses names a host of yours does not have.
    var playgroundNames = [
        [/\bplaygroundHost\./, '// playground only: playgroundHost is the playground\'s own host object (a host of yours\n'
                             + '// gives its page its own, with QWebFrame::addToJavaScriptWindowObject).'],
        [/:\/playground\//, '// playground only: :/playground/... is a resource of the playground\'s binary; give a file of yours.'],
        [/\bplayground\.openInNewView\(/, '// playground only: playground.openInNewView embeds a new view, as "+ view" does, and calls\n'
                                          + '// its companion\'s adoptWindow(id) before the handler returns.'],
        [/\banswers\.on\w+ = /, '// playground only: the playground\'s handlers call answers.onAlert and the like for every view;\n'
                              + '// in a host page of yours: view.onAlert.connect(function (sender, e, msg) { ... }).']
    ];
    function marked(code) {
        var notes = playgroundNames.filter(function (name) { return name[0].test(code); })
                .map(function (name) { return name[1]; });
        return notes.length ? notes.join('\n') + '\n' + code : code;
    }

    // ---- the library's log --------------------------------------------------------

    // Lines up to logSeen have gone to a call or to the event log.
    var logSeen = host.logMark();
    var callDepth = 0;

    // Runs one of the playground's own looks at a view: what the library
    // logs about it is not the user's to read.
    function quietly(look) {
        pumpLog();
        try {
            return look();
        } finally {
            logSeen = host.logMark();
        }
    }

    function takeLog() {
        var lines = host.logSince(logSeen);
        if (lines.length)
            logSeen = lines[lines.length - 1].serial + 1;
        return lines;
    }

    function logText(line) {
        return line.category + ' ' + line.level + ': ' + line.message;
    }

    // Lines logged between calls (a page or a server turned away) go to the event log.
    function pumpLog() {
        if (callDepth)
            return;
        // Called from a signal: QtWebKit crashes on a handler that throws.
        try {
            takeLog().forEach(function (line) { record('library', line.category, [line.message], line.level); });
        } catch (error) {
            record('library', 'error', [String(error)]);
        }
    }

    // ---- settings, kept as the calls pass --------------------------------------

    function newSettings() {
        // What a new view starts with.
        return {
            proxy: { value: 'none' },
            cookiePath: { value: 'none: cookies in memory, lost at exit' },
            storagePath: { value: 'none: no persistent storage' },
            userAgent: { value: 'the default' },
            diskCache: { value: 'on, in the per-user cache directory' },
            images: { value: 'on' },
            plugins: { value: 'on' },
            javascript: { value: 'on' },
            hookAlert: { value: 'off' },
            hookConfirm: { value: 'off' },
            confirmReturn: { value: 'false, for every text' },
            hookChooseFile: { value: 'off' },
            invokeMe: { value: 'installed' },
            loading: { value: 'off' },
            scripts: {},
            // Whether setCookiePath gave the view a cookie jar: the cookie slots need one.
            jar: false
        };
    }

    var settingRows = [
        ['proxy', 'proxy'], ['cookiePath', 'cookie file'], ['storagePath', 'storage'],
        ['userAgent', 'user agent'], ['diskCache', 'disk cache'], ['images', 'images'],
        ['plugins', 'plug-ins'], ['javascript', 'JavaScript'], ['hookAlert', 'alert hook'],
        ['hookConfirm', 'confirm hook'], ['confirmReturn', 'confirm answer'],
        ['hookChooseFile', 'file-chooser hook'], ['invokeMe', 'InvokeMe'], ['loading', 'loading overlay']
    ];

    function onOff(flag, whenOn) { return flag ? whenOn || 'on' : 'off'; }

    // How a call the view took changes what it was given; args as the caller passed them.
    var settingChanges = {
        noProxy: function (s) { s.proxy = { value: 'none' }; },
        httpProxy: function (s, a) {
            var proxy = httpProxyOf(a);
            s.proxy = { value: 'HTTP ' + proxy.host + ':' + proxy.port };
        },
        socks5Proxy: function (s, a) {
            s.proxy = { value: 'SOCKS5 ' + (a[2] ? a[2] + (a[3] ? ':***' : '') + '@' : '')
                               + a[0] + ':' + portOf(a[1]).port };
        },
        setCookiePath: function (s, a) { s.cookiePath = { value: String(a[0]) }; },
        setStoragePath: function (s, a) {
            // The directory is the whole process's; the switch is this view's.
            s.storagePath = { value: a[0] ? String(a[0]) + ' (for every view of the process)' : 'off for this view' };
        },
        setUserAgent: function (s, a) { s.userAgent = { value: a[0] ? String(a[0]) : 'the default' }; },
        disableDiskCache: function (s, a) { s.diskCache = { value: onOff(!a[0]) }; },
        disableImage: function (s, a) { s.images = { value: onOff(!a[0]) }; },
        disablePlugin: function (s, a) { s.plugins = { value: onOff(!a[0]) }; },
        disableJavascript: function (s, a) { s.javascript = { value: onOff(!a[0]) }; },
        setHookAlert: function (s, a) { s.hookAlert = { value: onOff(a[0]) }; },
        setHookConfirm: function (s, a) { s.hookConfirm = { value: onOff(a[0]) }; },
        setConfirmReturn: function (s, a) {
            s.confirmReturn = { value: Boolean(a[0]) + (a[1] ? ', for the text ' + literal(String(a[1])) : ', for every text') };
        },
        setHookChooseFile: function (s, a) { s.hookChooseFile = { value: onOff(a[0], 'on: ' + literal(String(a[1]))) }; },
        setupJsAPIObject: function (s) { s.invokeMe = { value: 'installed' }; },
        uninstJsAPIObject: function (s) { s.invokeMe = { value: 'removed' }; },
        setLoadingVisible: function (s, a) {
            s.loading = { value: a[0] ? 'on: ' + literal(String(a[1] || '')) + ', ' + (a[2] | 0) + ' x ' + (a[3] | 0) : 'off' };
        },
        insertScript: function (s, a) { s.scripts[String(a[0])] = { value: String(a[1]) }; },
        removeScript: function (s, a) { delete s.scripts[String(a[0])]; },
        clearScript: function (s) { s.scripts = {}; }
    };

    // The row a slot fills, for the call column.
    var slotRow = {
        noProxy: 'proxy', httpProxy: 'proxy', socks5Proxy: 'proxy', setCookiePath: 'cookiePath',
        setStoragePath: 'storagePath', setUserAgent: 'userAgent', disableDiskCache: 'diskCache',
        disableImage: 'images', disablePlugin: 'plugins', disableJavascript: 'javascript',
        setHookAlert: 'hookAlert', setHookConfirm: 'hookConfirm', setConfirmReturn: 'confirmReturn',
        setHookChooseFile: 'hookChooseFile', setupJsAPIObject: 'invokeMe', uninstJsAPIObject: 'invokeMe',
        setLoadingVisible: 'loading'
    };
    function noteCall(settings, slot, args) {
        var row = slotRow[slot];
        if (slot === 'socks5Proxy' && args[3])
            args = args.slice(0, 3).concat(['***']);
        if (row && settings[row])
            settings[row].call = slotPath(slot) + callText(slot, args).slice(slot.length);
    }

    function settingsCode(settings) {
        var lines = [];
        settingRows.forEach(function (row) {
            var entry = settings[row[0]];
            if (entry.call)
                lines.push(entry.call + ';');
        });
        Object.keys(settings.scripts).sort().forEach(function (key) {
            lines.push('view.insertScript(' + literal(key) + ', ' + literal(settings.scripts[key].value) + ');');
        });
        return marked(lines.join('\n'));
    }

    function addSettingRow(body, label, value, call) {
        var row = body.insertRow(-1);
        row.insertCell(-1).textContent = label;
        row.insertCell(-1).textContent = value;
        var cell = row.insertCell(-1);
        cell.className = 'call';
        cell.textContent = call || '';
        row.title = call || 'not set: what a new view starts with';
    }

    function refreshSettings() {
        var body = $('settingsTable').tBodies[0];
        body.innerHTML = '';
        var current = api.active && state[api.active];
        if (!current || !api.views[api.active]) {
            setText('settingsCode', '');
            return;
        }
        var settings = current.settings;
        var real = realState(api.active);
        syncControls(settings, real);
        settingRows.forEach(function (row) {
            var entry = settings[row[0]];
            var shown = real && real.rows[row[0]] !== undefined ? real.rows[row[0]] : entry.value;
            addSettingRow(body, row[1], shown, entry.call);
        });
        if (real) {
            addSettingRow(body, 'zoom', real.zoom, 'view.companion.setZoom(...)');
            addSettingRow(body, 'blocked requests', count(real.blocked), 'view.companion.blockedRequestCount()');
            addSettingRow(body, 'reply limits', real.limits, 'view.companion.setReplyLimits({...})');
        }
        // The texts the hooks kept: the view has getters for these two.
        addSettingRow(body, 'last hooked alert', literal(current.element.getAlertMsg()), 'view.getAlertMsg()');
        addSettingRow(body, 'last hooked confirm', literal(current.element.getConfirmMsg()), 'view.getConfirmMsg()');
        var keys = Object.keys(settings.scripts).sort();
        if (!keys.length)
            addSettingRow(body, 'injected scripts', 'none');
        keys.forEach(function (key) {
            addSettingRow(body, 'script ' + literal(key), settings.scripts[key].value,
                          'view.insertScript(' + literal(key) + ', ...)');
        });
        setText('settingsCode', settingsCode(settings));
        listScripts(settings);
    }

    // What the view really has, read from it (through the host object and
    // the companion's getters), for the rows a view can tell: a view shows
    // its own state whoever gave it, a view added later included.
    function realState(name) {
        var element = state[name] && state[name].element;
        if (!element || typeof element.nav !== 'function')
            return null;
        return quietly(function () {
            var got = host.viewState(name);
            if (!got || got.images === undefined)
                return null;
            var rows = {
                storagePath: storageText(got),
                images: onOff(got.images),
                plugins: onOff(got.plugins),
                javascript: onOff(got.javascript),
                proxy: got.proxy,
                diskCache: got.diskCache ? 'on, in ' + literal(got.diskCacheDirectory) + ', at most '
                                           + count(got.diskCacheBytes) + ' bytes' : 'off'
            };
            var companion = element.companion;
            var real = { got: got, rows: rows, zoom: '', blocked: 0, limits: '' };
            if (companion) {
                real.zoomFactor = companion.zoomFactor();
                real.textOnly = companion.isTextOnlyZoom();
                real.zoom = real.zoomFactor + (real.textOnly ? ', text only' : ', the whole page');
                real.blocked = companion.blockedRequestCount();
                real.limits = JSON.stringify(companion.replyLimits());
            }
            return real;
        });
    }

    // A page without a directory of its own takes the process's.
    function storageText(got) {
        if (!got.localStorage)
            return 'off for this view';
        var path = got.storagePath || got.processStoragePath;
        if (!path)
            return 'none: no persistent storage';
        return path + ': localStorage kept on disk there (the directory is the process\'s, for every view)';
    }

    function listScripts(settings) {
        var list = $('scriptList');
        list.innerHTML = '';
        Object.keys(settings.scripts).sort().forEach(function (key) {
            var item = document.createElement('li');
            item.textContent = key + ': ' + settings.scripts[key].value;
            list.appendChild(item);
        });
    }

    // ---- what each call did, by docs/api.md ---------------------------------------

    // Ports are used by their low 16 bits; the text of one that is not a
    // number reads as 0.
    function portOf(given) {
        var text = String(given === undefined ? 0 : given).trim();
        if (!/^[-+]?\d+$/.test(text))
            return { port: 0, note: 'the port ' + literal(String(given)) + ' is not a number: the proxy gets port 0' };
        var wanted = parseInt(text, 10);
        var port = ((wanted % 65536) + 65536) % 65536;
        if (port !== wanted)
            return { port: port, note: 'the port ' + wanted + ' is out of range (0 to 65535): the view uses its low 16 bits, ' + port };
        return { port: port };
    }
    function httpProxyOf(args) {
        var text = String(args[0] === undefined ? '' : args[0]);
        // "host:port" in one string wins over the port argument; two colons are a host.
        var pieces = text.split(':');
        if (pieces.length === 2)
            return { host: pieces[0], port: portOf(pieces[1]).port, portNote: portOf(pieces[1]).note };
        var port = portOf(args[1] === undefined ? 0 : args[1]);
        return { host: text, port: port.port, portNote: port.note };
    }
    // kind is "HTTP" or "SOCKS5"; call is the call that gives a view this proxy.
    function proxyOutcome(host, portNote, port, kind, call) {
        var notes = [];
        if (!host)
            notes.push('no host: every load through this proxy fails');
        if (portNote)
            notes.push(portNote);
        else if (!port)
            notes.push('port 0: every load through this proxy fails');
        if (!notes.length)
            return done('from the next request on');
        var outcome = note(notes.join('; '));
        // The port the view really uses, in the row and in the code for a new view.
        if (portNote) {
            outcome.effect = function (s) {
                settingChanges[call.slot](s, call.args);
                s.proxy.call = 'view.' + callText(call.slot, [kind === 'HTTP' ? host : call.args[0], port].concat(
                        call.slot === 'socks5Proxy' ? [call.args[2], call.args[3] ? '***' : call.args[3]] : []));
            };
        }
        return outcome;
    }

    function done(text) { return { status: 'done', text: text || 'done' }; }
    function refused(text) { return { status: 'refused', text: 'refused, the call did nothing: ' + text }; }
    function note(text) { return { status: 'note', text: text }; }
    // Why the library turned a call's path away, from the warning it logged
    // for the call ("slot(ARGUMENTS): REASON; ..."): the library's path rules
    // are its own, never guessed here. Empty when it logged none that
    // matches.
    function libraryReason(call, pattern) {
        var head = /^\w+\((?:[^"()]|"(?:[^"\\]|\\.)*")*\): /;
        for (var i = 0; i < call.lines.length; ++i) {
            var line = call.lines[i];
            var found = head.exec(line.message);
            if (line.level === 'warning' && found && line.message.indexOf(call.slot + '(') === 0
                    && (!pattern || pattern.test(line.message)))
                return line.message.slice(found[0].length).split('; ')[0];
        }
        return '';
    }

    // The host of the page a view shows, which an empty domain stands for.
    function pageHost(name) {
        var link = document.createElement('a');
        link.href = state[name] && state[name].url || 'about:blank';
        return /^(https?|ftp):$/.test(link.protocol) ? link.hostname : '';
    }

    // setCookie's rules for a name and a value (api.md: setCookie).
    function cookieProblem(name, value) {
        var named = 'the name ' + literal(name);
        if (!name)
            return 'a cookie needs a name';
        if (/[\x00-\x08\x0a-\x1f\x7f]/.test(name))
            return named + ' holds a control character';
        if (/\s/.test(name))
            return named + ' holds white space';
        if (/;/.test(name))
            return named + ' holds ";"';
        if (/=/.test(name))
            return named + ' holds "="';
        if (/[\x00-\x08\x0a-\x1f\x7f]/.test(value))
            return 'the value holds a control character';
        if (/;/.test(value))
            return 'the value holds ";"';
        if (/^\s|\s$/.test(value))
            return 'the value begins or ends with white space';
        return '';
    }
    function cookiePairs(text) {
        return String(text).split(';').map(function (part) { return part.split('='); })
                .filter(function (pieces) { return pieces.length >= 2; })
                .map(function (pieces) { return [pieces[0].trim(), pieces.slice(1).join('=').trim()]; });
    }
    function cookieCount(call, domain) {
        if (!call.settings.jar || !domain && !pageHost(call.name))
            return 0;
        return String(call.element.getCookie('', domain) || '').split(';').filter(Boolean).length;
    }
    function noJar(call) {
        return call.settings.jar ? '' : 'the view has no cookie jar yet: call setCookiePath first';
    }
    function hostless(call, domain) {
        return !domain && !pageHost(call.name) ? 'the page has no host (about:blank, a local file) and no domain was given' : '';
    }

    // Per slot: called before the call, returns what to say once it has run.
    var checks = {
        nav: locationCheck,
        autoNav: locationCheck,
        html: function (call) {
            return function (result) {
                if (typeof call.args[0] === 'string')
                    return done('the page is replaced; html gives ""');
                return done('the page\'s HTML, ' + count(String(result).length) + ' characters');
            };
        },
        setCookiePath: function (call) {
            return function () {
                var memoryOnly = libraryReason(call, /; the cookies are kept in memory only$/);
                var other = libraryReason(call);
                if (!memoryOnly)
                    return other ? note(other) : done('cookies are kept in ' + literal(String(call.args[0])) + ' (read now, saved after each change)');
                var outcome = note('cookies in memory only, lost at exit: ' + memoryOnly);
                // The view's jar changed, but a new view is like that already.
                outcome.effect = function (s) {
                    s.cookiePath = { value: 'none: in memory only, lost at exit (the last path given was not usable: '
                                            + memoryOnly + ')' };
                };
                return outcome;
            };
        },
        getCookie: function (call) {
            var why = noJar(call) || hostless(call, call.args[1]);
            return function (result) {
                return why ? note('gives "": ' + why) : done(result ? '' : 'no cookie matches');
            };
        },
        setCookie: function (call) {
            var key = String(call.args[0] === undefined ? '' : call.args[0]);
            var value = String(call.args[1] === undefined ? '' : call.args[1]);
            var domain = String(call.args[2] || '');
            var why = noJar(call) || cookieProblem(key, value) || hostless(call, domain);
            return function () {
                if (why)
                    return refused(why);
                if (call.element.getCookie(key, domain) !== value)
                    return refused('the cookie was not stored (the jar turned it away)');
                return done('stored for ' + (domain || pageHost(call.name)) + ', path /, no expiry');
            };
        },
        setCookieString: function (call) {
            var domain = String(call.args[1] || '');
            var pairs = cookiePairs(call.args[0] === undefined ? '' : call.args[0]);
            var why = noJar(call) || hostless(call, domain);
            pairs.forEach(function (pair) {
                why = why || cookieProblem(pair[0], pair[1]);
            });
            return function () {
                if (why)
                    return refused(why + (pairs.length > 1 ? ' (one refused part refuses them all)' : ''));
                if (!pairs.length)
                    return note('no part has a "=": nothing is set');
                return done(pairs.length + ' cookie' + (pairs.length > 1 ? 's' : '') + ' stored');
            };
        },
        deleteCookie: function (call) { return cookieRemoval(call, call.args[1], !call.args[0] && 'an empty name deletes nothing'); },
        clearCookie: function (call) { return cookieRemoval(call, call.args[0], ''); },
        setStoragePath: function (call) {
            var path = String(call.args[0] === undefined ? '' : call.args[0]);
            return function () {
                if (!path)
                    return done('storage is off for this view');
                var directory = host.storageDirectory(path);
                if (directory)
                    return done('storage is kept under ' + literal(directory) + ' for every view of the process;'
                                + ' this view\'s next load goes into a new page that uses it');
                return refused((libraryReason(call) || 'no directory could be made there') + '; the storage stays where it was');
            };
        },
        noProxy: function () { return function () { return done('from the next request on'); }; },
        httpProxy: function (call) {
            var proxy = httpProxyOf(call.args);
            return function () { return proxyOutcome(proxy.host, proxy.portNote, proxy.port, 'HTTP', call); };
        },
        socks5Proxy: function (call) {
            var port = portOf(call.args[1]);
            return function () { return proxyOutcome(String(call.args[0] || ''), port.note, port.port, 'SOCKS5', call); };
        },
        setLoadingVisible: function (call) {
            var visible = Boolean(call.args[0]);
            return function () {
                if (!visible)
                    return done('the overlay is removed');
                var refusal = libraryReason(call, /; the overlay stays as it was$/);
                if (refusal)
                    return refused(refusal + '; the overlay shown before stays');
                if (!call.args[1])
                    return note('the overlay shows nothing: no animation was given');
                var nothing = libraryReason(call, /; the overlay shows nothing$/);
                if (nothing)
                    return note('the overlay shows nothing: ' + nothing);
                return done('the animation plays now and at every load, until the load finishes');
            };
        },
        saveAsCache: function (call) {
            return function (result) {
                if (result)
                    return done('the cached body is written to ' + literal(String(call.args[1])));
                if (call.settings.diskCache.value === 'off')
                    return refused('the disk cache is off (disableDiskCache)');
                if (!call.args[1])
                    return refused('no file name');
                var outcome = refused('the URL is not in the cache, or the file cannot be written');
                outcome.vague = 'refused, the call did nothing: ';
                return outcome;
            };
        },
        screenshot: pictureCheck,
        elementshot: pictureCheck,
        elementgrab: pictureCheck,
        setUserAgent: function (call) {
            return function () { return done(call.args[0] ? 'from the next request on' : 'the default again, from the next request on'); };
        },
        disableImage: switchCheck('images', 'from the next load'),
        disablePlugin: switchCheck('plug-ins', 'from the next load'),
        disableJavascript: switchCheck('JavaScript', 'at once, and eval runs nothing while it is off'),
        disableDiskCache: switchCheck('the disk cache', 'at once'),
        removeScript: function (call) {
            var known = call.settings.scripts.hasOwnProperty(String(call.args[0]));
            return function () { return known ? done('gone from the next document on') : note('no script has that key: nothing changes'); };
        },
        insertScript: function () { return function () { return done('runs in every new main-frame document from the next one on'); }; },
        setupJsAPIObject: function (call) {
            var installed = call.settings.invokeMe.value === 'installed';
            return function () {
                return installed ? note('InvokeMe is installed already: the call does nothing')
                                 : done('InvokeMe is back, in the page shown and every new one');
            };
        },
        postMessage: function () { return function () { return done('the view emitted onMessage'); }; },
        find: function (call) {
            return function (result) {
                if (!result)
                    return note('no match' + (call.args[4] === false ? ' from here on (wrap is off)' : '') + ': find gives 0');
                return done('match ' + result + ' of ' + call.element.companion.findMatchCount());
            };
        },
        blockHosts: function (call) {
            var given = Array.isArray(call.args[0]) ? call.args[0].length : 0;
            return function (result) {
                if (result === given)
                    return done(result + ' host' + (result === 1 ? '' : 's') + ' blocked, with their subdomains');
                return { status: 'note', text: result + ' of ' + given + ' entries blocked',
                         vague: result + ' of ' + given + ' entries blocked; ' };
            };
        },
        setZoom: falseIsRefused('the zoom holds for every page the view loads from now on'),
        blockUrl: falseIsRefused('the URLs that match are blocked'),
        blockResource: falseIsRefused('from the next request on'),
        setRequestHeader: falseIsRefused('on every request that matches, from the next one on'),
        removeRequestHeader: falseIsRefused('taken out of every request that matches, from the next one on'),
        redirectRequests: falseIsRefused('the requests that match go to the target'),
        serveScheme: falseIsRefused('the view\'s pages load its URLs from now on'),
        setReplyLimits: falseIsRefused('for the replies the view makes from now on'),
        setDiskCacheMaximumSize: falseIsRefused('the disk cache keeps at most that much'),
        answerSchemeRequest: falseIsRefused('answered'),
        acceptDownload: falseIsRefused('the download goes on, to disk'),
        printToPdf: falseIsRefused('printing: onPdfFinished tells when the file is whole'),
        adoptWindow: falseIsRefused('the window\'s page is shown in this view, with its opener'),
        openWindowHere: falseIsRefused('the opener\'s view loads the window\'s address'),
        declineDownload: falseIsRefused('declined: nothing more is fetched'),
        cancelDownload: falseIsRefused('cancelled: its temporary file is gone'),
        download: function () {
            return function (id) {
                return id ? done('download ' + id + ' under way')
                          : { status: 'refused', text: 'refused, the call did nothing (it gave 0)', vague: 'refused, the call did nothing: ' };
            };
        }
    };

    // A companion slot that answers false when it refuses, and logs why.
    function falseIsRefused(doneText) {
        return function () {
            return function (result) {
                if (result === false)
                    return { status: 'refused', text: 'refused, the call did nothing (it gave false)', vague: 'refused, the call did nothing: ' };
                return done(doneText);
            };
        };
    }

    function switchCheck(what, when) {
        return function (call) {
            return function () { return done(what + (call.args[0] ? ' off, ' : ' on, ') + when); };
        };
    }

    // A refused location leaves the library's line, which says why.
    function locationCheck(call) {
        return function () {
            if (call.slot === 'autoNav')
                return done('loads ' + JSON.stringify(String(call.args[0])) + ' where the last pressed link would');
            return done('loads ' + host.requestedUrl(call.name));
        };
    }

    function cookieRemoval(call, domain, nothing) {
        var why = noJar(call);
        var before = why ? 0 : cookieCount(call, domain || '');
        return function () {
            if (why)
                return refused(why);
            if (nothing)
                return note(nothing);
            var removed = before - cookieCount(call, domain || '');
            return done(removed ? 'removed ' + removed + ' cookie' + (removed > 1 ? 's' : '') : 'no cookie matched');
        };
    }

    function pictureCheck(call) {
        return function (result) {
            if (!result) {
                var why = whyNoPicture(call.element, call.slot, call.args);
                return why ? { status: 'refused', text: 'no picture: ' + why }
                           : { status: 'refused', text: 'no picture', vague: 'no picture: ' };
            }
            var size = pngSize(result);
            return done((size ? size.width + ' x ' + size.height + ' px, ' : '') + count(result.length) + ' base64 characters');
        };
    }

    // eval gives null for a script that throws and for one that gives
    // undefined: the wrapper runs the script in a try block to tell which.
    // It runs once, in the page's global scope, as eval runs it; the value
    // comes back through eval itself, converted as eval converts it.
    function evalInPage(call) {
        var element = call.element;
        if (call.settings.javascript.value === 'off') {
            // Nothing would run: the call as given, for the library to say so.
            call.outcome = note('JavaScript is off in this view: eval runs nothing and gives null');
            return element.eval(call.args[0]);
        }
        var ran = element.eval('window.__playgroundValue = undefined; window.__playgroundThrew = "";'
                               + ' try { window.__playgroundValue = (0, eval)(' + JSON.stringify(String(call.args[0])) + '); }'
                               + ' catch (error) { window.__playgroundThrew = String(error) || "an exception"; } "ran"');
        if (ran !== 'ran') {
            call.outcome = call.settings.javascript.value === 'off'
                    ? note('JavaScript is off in this view: eval runs nothing and gives null')
                    : note('nothing ran: eval gives null');
            return null;
        }
        var threw = element.eval('window.__playgroundThrew');
        var kind = element.eval('window.__playgroundValue === null ? "null" : typeof window.__playgroundValue');
        var value = element.eval('(function () { var value = window.__playgroundValue;'
                                 + ' delete window.__playgroundValue; delete window.__playgroundThrew; return value; })()');
        if (threw)
            call.outcome = { status: 'error', text: 'the script threw ' + threw + ': eval gives null' };
        else if (kind === 'undefined')
            call.outcome = done('the script gave undefined: eval gives null');
        else if (kind === 'null')
            call.outcome = done('the script gave null: eval gives ""');
        else
            call.outcome = done('gave ' + (kind === 'object' && Array.isArray(value) ? 'an array' : 'a' + (/^[aeiou]/.test(kind) ? 'n ' : ' ') + kind));
        return threw ? null : value;
    }

    function invoke(element, name, a) {
        switch (a.length) {
        case 0: return element[name]();
        case 1: return element[name](a[0]);
        case 2: return element[name](a[0], a[1]);
        case 3: return element[name](a[0], a[1], a[2]);
        case 4: return element[name](a[0], a[1], a[2], a[3]);
        default: return element[name](a[0], a[1], a[2], a[3], a[4]);
        }
    }

    // ---- the busy note ------------------------------------------------------------

    function busy(text) {
        var box = $('busy');
        box.textContent = text;
        box.className = text ? 'on' : '';
        if (text) {
            // Painted now: the call that follows holds the event loop.
            var rect = box.getBoundingClientRect();
            host.repaintNow(Math.floor(rect.left) - 4, Math.floor(rect.top) - 4,
                            Math.ceil(rect.width) + 8, Math.ceil(rect.height) + 8);
            host.waitCursorUntilIdle();
        }
    }

    // ---- calls, and the entries of the console that make them ----------------------

    // The console entry or panel action running now; the calls it makes are noted in it.
    var runningEntry = null;

    // The script object the console and the panels call: it passes every call
    // on to the view's own slot, tells what the call did and notes what it set.
    // Arguments of another type than the slot takes: the bridge converts
    // them, so the call may do something else than it seems to.
    function argumentNotes(slot, args) {
        var notes = [];
        (textArgs[slot] || []).forEach(function (at) {
            if (at < args.length && args[at] !== undefined && typeof args[at] !== 'string')
                notes.push('argument ' + (at + 1) + ' is ' + typeName(args[at]) + ', not a string: the slot takes text,'
                           + ' and the bridge converts it');
        });
        (numberArgs[slot] || []).forEach(function (at) {
            if (at < args.length && args[at] !== undefined && typeof args[at] !== 'number')
                notes.push('argument ' + (at + 1) + ' is ' + typeName(args[at]) + ', not a number: the slot takes a number,'
                           + ' and the bridge converts it');
        });
        return notes;
    }
    function typeName(value) {
        if (value === null)
            return 'null';
        if (Array.isArray(value))
            return 'an array';
        var kind = typeof value;
        return (/^[aeiou]/.test(kind) ? 'an ' : 'a ') + kind;
    }

    // Messages of a page's console that come during a call belong to it.
    var pageConsoleDuringCall = null;

    function makeProxy(name, element) {
        var proxy = wrapSlots(name, element, element, slots);
        signals.forEach(function (signal) { proxy[signal] = element[signal]; });
        Object.defineProperty(proxy, 'objectName', {
            get: function () { return element.objectName; },
            set: function (value) { element.objectName = value; }
        });
        if (element.companion) {
            var companion = wrapSlots(name, element, element.companion, companionSlots);
            companionSignals.forEach(function (signal) { companion[signal] = element.companion[signal]; });
            proxy.companion = companion;
        }
        return proxy;
    }

    function wrapSlots(name, element, target, slotNames) {
        var proxy = {};
        slotNames.forEach(function (slot) {
            proxy[slot] = function () {
                var args = Array.prototype.slice.call(arguments);
                var current = state[name];
                var call = { name: name, slot: slot, args: args, element: element,
                             settings: current ? current.settings : newSettings() };
                if (!callDepth)
                    pumpLog();
                var check = checks[slot] ? checks[slot](call) : null;
                var argumentsSay = argumentNotes(slot, args);
                // What the checks' own looks logged is left out.
                var mark = host.logMark();
                logSeen = Math.max(logSeen, mark);
                var started = Date.now();
                if (blocking[slot] && !callDepth)
                    busy('[' + name + '] ' + slotPath(slot) + callText(slot, args).slice(slot.length, 200) + ' \u2026 the window waits for it');
                var outerConsole = pageConsoleDuringCall;
                pageConsoleDuringCall = [];
                ++callDepth;
                var result;
                try {
                    result = slot === 'eval' ? evalInPage(call) : invoke(target, slot, args);
                } finally {
                    --callDepth;
                    call.console = pageConsoleDuringCall;
                    pageConsoleDuringCall = outerConsole;
                    if (blocking[slot] && !callDepth)
                        busy('');
                }
                call.ms = Date.now() - started;
                call.lines = host.logSince(mark);
                if (call.lines.length)
                    logSeen = Math.max(logSeen, call.lines[call.lines.length - 1].serial + 1);
                if (!call.outcome)
                    call.outcome = check ? check(result) : done();
                logSeen = Math.max(logSeen, host.logMark());
                // A warning during the call is the library refusing it, or
                // doing it otherwise than asked, unless the rules above know
                // better; a modal call's nested loop logs for everyone.
                var warned = call.lines.filter(function (line) { return line.level !== 'info' && line.level !== 'debug'; });
                if (warned.length && call.outcome.status === 'done' && slot !== 'printPreview') {
                    call.outcome = takesEffect[slot] ? note('the library says: ' + warned[0].message)
                                                     : refused('the library says: ' + warned[0].message);
                } else if (warned.length && call.outcome.vague) {
                    // Where the playground cannot tell the case, the library's own line does.
                    call.outcome = { status: call.outcome.status, text: call.outcome.vague + 'the library says: ' + warned[0].message };
                }
                if (argumentsSay.length) {
                    call.outcome = { status: call.outcome.status === 'done' ? 'note' : call.outcome.status,
                                     text: argumentsSay.join('; ') + ' \u2014 ' + call.outcome.text, effect: call.outcome.effect };
                }
                if (current && call.outcome.status !== 'refused') {
                    if (call.outcome.effect)
                        call.outcome.effect(current.settings);
                    else if (settingChanges[slot]) {
                        settingChanges[slot](current.settings, args);
                        noteCall(current.settings, slot, args);
                    }
                    if (slot === 'setCookiePath')
                        current.settings.jar = true;
                    if (call.outcome.effect || settingChanges[slot])
                        refreshSettings();
                }
                noteCallDone(call);
                return result;
            };
        });
        return proxy;
    }

    function noteCallDone(call) {
        if (runningEntry) {
            runningEntry.calls.push(call);
            return;
        }
        // A call from a timer or a handler the console left behind.
        var lone = newEntry('later', call.name, '');
        lone.calls.push(call);
        showEntry(lone);
    }

    function callLine(call) {
        var args = call.slot === 'socks5Proxy' && call.args[3] ? call.args.slice(0, 3).concat(['***']) : call.args;
        return '[' + call.name + '] ' + slotPath(call.slot) + callText(call.slot, args).slice(call.slot.length);
    }

    // One call's outcome and its log lines, as list items.
    function callItems(call) {
        var items = [];
        var item = document.createElement('li');
        item.className = 'call ' + call.outcome.status;
        var head = document.createElement('span');
        head.className = 'head';
        head.textContent = callLine(call).slice(0, 160) + (callLine(call).length > 160 ? '\u2026' : '');
        item.appendChild(head);
        var text = call.outcome.text + (call.ms >= slowCallMs ? ' (took ' + seconds(call.ms) + ')' : '');
        foldedText(' \u2192 ' + text, item);
        items.push(item);
        call.lines.forEach(function (line) {
            var logged = document.createElement('li');
            logged.className = 'lib ' + line.level;
            foldedText(logText(line), logged);
            items.push(logged);
        });
        (call.console || []).forEach(function (message) {
            var said = document.createElement('li');
            said.className = 'console ' + message.level;
            foldedText(consoleText(message), said);
            items.push(said);
        });
        return items;
    }

    function newEntry(origin, view, code) {
        return { origin: origin, view: view, code: code, calls: [], printed: [] };
    }

    // A message of a console: the page's (from the companion) or the host page's own.
    function consoleText(message) {
        var where = message.source ? ' (' + message.source + ':' + message.line + ')' : '';
        return (message.host ? 'host console ' : 'page console ') + message.level + ': ' + message.text + where;
    }
    function printedItem(message) {
        var item = document.createElement('li');
        item.className = 'console ' + message.level;
        foldedText(consoleText(message), item);
        return item;
    }

    // The host page's console: what the console's code or the page prints
    // shows with the entry that printed it, and still reaches the inspector.
    function captureHostConsole() {
        ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
            var original = console[level];
            console[level] = function () {
                var args = Array.prototype.slice.call(arguments);
                var message = { host: true, level: level,
                                text: args.map(function (a) { return typeof a === 'string' ? a : describe(a); }).join(' ') };
                if (runningEntry)
                    runningEntry.printed.push(message);
                else
                    addToTranscript([printedItem(message)]);
                if (typeof original === 'function')
                    original.apply(console, args);
            };
        });
    }

    // Most kept with one action: a page can print without end.
    var maxLaterConsole = 200;

    // A page's console message: with the call during which it came, or else
    // with the view's last action, as what happened after it; always in the log.
    function pageConsole(name, message) {
        if (pageConsoleDuringCall) {
            pageConsoleDuringCall.push(message);
            return;
        }
        var ran = state[name] && state[name].lastAction;
        if (!ran)
            return;
        ran.later = ran.later || [];
        if (ran.later.length >= maxLaterConsole)
            return;
        ran.later.push(message);
        if (name === api.active)
            $('outcome').appendChild(printedItem(message));
    }

    function transcriptItem(kind, text, origin) {
        var item = document.createElement('li');
        item.className = kind;
        if (origin) {
            var tag = document.createElement('span');
            tag.className = 'origin';
            tag.textContent = origin;
            item.appendChild(tag);
            item.title = 'Click to put it in the console';
            item.addEventListener('click', function () { editInConsole(text); });
        }
        foldedText(text, item);
        return item;
    }

    function addToTranscript(items) {
        var list = $('transcript');
        items.forEach(function (item) { list.appendChild(item); });
        while (list.childNodes.length > maxTranscript)
            list.removeChild(list.firstChild);
        list.scrollTop = list.scrollHeight;
    }

    function showEntry(ran) {
        var items = [];
        if (ran.code)
            items.push(transcriptItem('echo', ran.code, ran.origin + (ran.view ? ' \u00b7 ' + ran.view : '')));
        ran.calls.forEach(function (call) { items = items.concat(callItems(call)); });
        ran.printed.forEach(function (message) { items.push(printedItem(message)); });
        if (ran.error !== undefined)
            items.push(transcriptItem('thrown', String(ran.error)));
        else if (ran.code)
            items.push(transcriptItem('value', describe(ran.value)));
        addToTranscript(items);
    }

    // Runs code in this host page's global scope, where view, views, answers,
    // picture and playgroundHost are, and prints what it gave and what each
    // of its calls did.
    function runCode(code, origin, view) {
        api.lastRan = code;
        var outer = runningEntry;
        var running = newEntry(origin, view === undefined ? api.active : view, code);
        runningEntry = running;
        try {
            // Indirect eval: the global scope, so the console's own variables stay.
            running.value = (0, eval)(code);
        } catch (error) {
            running.error = error;
        } finally {
            runningEntry = outer;
        }
        showEntry(running);
        refreshSettings();
        return running;
    }

    // A panel action: shows the code, runs it as the console would, and shows
    // what happened, all kept with the driven view. Returns the value, or
    // undefined when it threw.
    function action(panel, code) {
        var name = api.active;
        if (!api.views[name]) {
            addToTranscript([transcriptItem('thrown', 'no view to drive: add one with "+ view"')]);
            return undefined;
        }
        var ran = runCode(code, panel, name);
        showAction(name, ran);
        return ran.error === undefined ? ran.value : undefined;
    }

    function showAction(name, ran) {
        if (!state[name])
            return;
        state[name].lastAction = ran;
        if (name === api.active)
            renderAction();
    }

    // The code box and the outcome list show the driven view's last action.
    function renderAction() {
        var ran = state[api.active] && state[api.active].lastAction;
        var code = shownCode();
        // Copy and edit take all of it; the box shows what it can hold.
        setText('code', code.length > unfoldChars ? code.slice(0, unfoldChars) + '\n\u2026 ' + count(code.length - unfoldChars)
                                                    + ' more characters (copy and edit in console take all of it)' : code);
        setText('codeView', ran ? 'view ' + api.active + ', ' + ran.origin : '');
        var list = $('outcome');
        list.innerHTML = '';
        if (!ran)
            return;
        ran.calls.forEach(function (call) {
            callItems(call).forEach(function (item) { list.appendChild(item); });
        });
        (ran.printed || []).forEach(function (message) { list.appendChild(printedItem(message)); });
        if (ran.error !== undefined) {
            var failed = document.createElement('li');
            failed.className = 'call error';
            foldedText('the code threw ' + String(ran.error), failed);
            list.appendChild(failed);
        }
        (ran.later || []).forEach(function (message) { list.appendChild(printedItem(message)); });
    }

    // The driven view's last action as code to copy, playground names marked.
    function shownCode() {
        var ran = state[api.active] && state[api.active].lastAction;
        return ran ? marked(ran.code) : '';
    }

    function editInConsole(code) {
        $('console').value = code;
        $('console').focus();
    }

    function runConsole() {
        var code = val('console');
        if (!code.trim())
            return;
        if (history[history.length - 1] !== code)
            history.push(code);
        historyAt = history.length;
        $('console').value = '';
        runCode(code, 'console');
    }

    function bindConsole() {
        click('runConsole', runConsole);
        on('console', 'keydown', function (event) {
            var box = $('console');
            if (event.keyCode === 13 && !event.shiftKey) {
                event.preventDefault();
                runConsole();
            } else if (event.keyCode === 38 && box.value.lastIndexOf('\n', box.selectionStart - 1) < 0) {
                // Up on the first line: the previous entry.
                if (historyAt > 0) {
                    event.preventDefault();
                    box.value = history[--historyAt];
                }
            } else if (event.keyCode === 40 && box.value.indexOf('\n', box.selectionEnd) < 0) {
                if (historyAt < history.length) {
                    event.preventDefault();
                    ++historyAt;
                    box.value = historyAt < history.length ? history[historyAt] : '';
                }
            }
        });
        click('copyCode', function () { host.copyText(shownCode()); });
        click('editCode', function () { editInConsole(shownCode()); });
        click('copySettings', function () { host.copyText($('settingsCode').textContent); });
    }

    // ---- event log ------------------------------------------------------------

    function logLine(entry) {
        var item = document.createElement('li');
        item.className = 'view' + entry.view + (entry.signal === 'error' ? ' error' : '')
                + (entry.level ? ' lib ' + entry.level : '');
        var text = entry.time.toTimeString().slice(0, 8) + ' [' + entry.view + '] '
                + (entry.level ? entry.signal + ' ' + entry.level + ': ' + entry.args[0]
                               : entry.signal + '(' + entry.args.map(describe).join(', ') + ')');
        // One line each; a click shows the whole of a long one.
        item.textContent = text.length > unfoldChars ? text.slice(0, unfoldChars) + '\u2026' : text;
        item.title = 'Click to show all of it, or one line again';
        item.addEventListener('click', function () { item.classList.toggle('open'); });
        return item;
    }

    function logShows(entry) {
        var box = entry.level ? null : document.querySelector('#logSignals input[value=' + entry.signal + ']');
        return (!box || box.checked) && logShowsView[entry.view] !== false;
    }

    function logCount() {
        var shown = $('log').childNodes.length;
        setText('logCount', (logPaused ? 'paused, ' : '') + shown + ' shown of ' + api.events.length);
    }

    function renderLog() {
        var log = $('log');
        log.innerHTML = '';
        for (var i = api.events.length - 1; i >= 0 && log.childNodes.length < shownLogLines; --i) {
            if (logShows(api.events[i]))
                log.appendChild(logLine(api.events[i]));
        }
        logCount();
    }

    function record(name, signal, args, level) {
        var entry = { view: name, signal: signal, args: args, time: new Date(), level: level };
        api.events.push(entry);
        if (api.events.length > maxEvents)
            api.events.splice(0, api.events.length - maxEvents);
        if (level)
            addLogViewChip(name);
        if (!logPaused && logShows(entry)) {
            var log = $('log');
            log.insertBefore(logLine(entry), log.firstChild);
            while (log.childNodes.length > shownLogLines)
                log.removeChild(log.lastChild);
        }
        logCount();
    }

    function addLogViewChip(name) {
        if (logShowsView[name] !== undefined)
            return;
        logShowsView[name] = true;
        var chip = document.createElement('button');
        chip.textContent = name;
        chip.setAttribute('data-view', name);
        chip.className = 'on';
        chip.title = name === 'library' ? 'Show or hide what the library logged between calls'
                                        : 'Show or hide the events of view ' + name;
        chip.addEventListener('click', function () {
            logShowsView[name] = !logShowsView[name];
            chip.className = logShowsView[name] ? 'on' : '';
            renderLog();
        });
        $('logViews').appendChild(chip);
    }

    function bindLog() {
        signals.concat(companionSignals).forEach(function (signal) {
            var label = document.createElement('label');
            var box = document.createElement('input');
            box.type = 'checkbox';
            box.value = signal;
            box.checked = !noisy[signal];
            box.addEventListener('change', renderLog);
            label.appendChild(box);
            label.appendChild(document.createTextNode(signal.slice(2)));
            label.title = signal;
            $('logSignals').appendChild(label);
        });
        click('pauseLog', function () {
            logPaused = !logPaused;
            $('pauseLog').textContent = logPaused ? 'resume' : 'pause';
            $('pauseLog').className = logPaused ? 'on' : '';
            renderLog();
        });
        click('clearLog', function () {
            api.events = [];
            renderLog();
        });
        host.logged.connect(pumpLog);
        logCount();
    }

    // ---- what the host does when a view speaks ----------------------------------

    // The playground's own reactions, before the answers below.
    var reactions = {
        onStatusBarMessage: function (name, text) {
            if (name === api.active)
                setText('status', text);
        },
        onUrlChanged: function (name, url) {
            state[name].url = String(url);
            state[name].box.querySelector('.url').textContent = String(url).slice(0, 2000);
            if (name === api.active) {
                $('address').value = String(url);
                addressLength();
            }
        },
        onLoadStarted: function (name) {
            if (name === api.active)
                $('progress').value = 0;
        },
        onLoadProgress: function (name, progress) {
            if (name === api.active)
                $('progress').value = progress;
        },
        onLoadFinished: function (name, ok) {
            if (name === 'A')
                api.ready = true;
            if (name === api.active) {
                $('progress').value = 100;
                setText('status', ok ? 'loaded' : 'load failed');
            }
        },
        onConsoleMessage: function (name, level, text, source, line) {
            pageConsole(name, { level: level, text: String(text), source: String(source || ''), line: line });
        },
        onScriptError: function (name, message, source, line) {
            pageConsole(name, { level: 'uncaught error', text: String(message), source: String(source || ''), line: line });
        },
        onFindResult: function (name, text, matches, current) {
            output(name, 'findOut', matches ? current + ' of ' + matches : 'no match for ' + literal(String(text)));
        },
        onZoomChanged: function (name) {
            if (name === api.active)
                refreshSettings();
        },
        onRequestBlocked: function (name) {
            if (name === api.active)
                showBlockedCount();
        },
        onPdfProgress: function (name, pages) {
            output(name, 'pdfOut', 'printing: ' + pages + ' page' + (pages === 1 ? '' : 's') + ' so far');
        },
        onPdfFinished: function (name, ok, path, pages) {
            output(name, 'pdfOut', ok ? 'saved to ' + path + ' (' + pages + ' page' + (pages === 1 ? '' : 's') + ')'
                                      : 'not printed: ' + path + ' is as it was');
        },
        onWindowCloseRequested: function (name) {
            // A popup the playground placed closes itself: its view goes.
            if (state[name] && state[name].popup)
                setTimeout(function () { removeView(name); }, 0);
        },
        onPermissionRequested: function (name, id, origin, feature) {
            noteWindows(name, 'request ' + id + ': ' + origin + ' asks for ' + feature + ' (' + radio('permissionAnswer') + ')');
        },
        onPermissionCanceled: function (name, id) {
            noteWindows(name, 'request ' + id + ': the page no longer waits');
        },
        onNotification: function (name, title, body, iconUrl) {
            noteWindows(name, 'notification: ' + title + ': ' + body + (iconUrl ? ' (' + iconUrl + ')' : ''));
        },
        onDownloadRequested: function (name, id, url, fileName, mimeType, size) {
            noteDownload(name, id, { fileName: String(fileName), url: String(url),
                                     what: String(mimeType) + (size >= 0 ? ', ' + count(size) + ' bytes' : ''), status: 'asked' });
        },
        onDownloadProgress: function (name, id, received, total) {
            noteDownload(name, id, { received: received, total: total, status: 'under way' });
        },
        onDownloadFinished: function (name, id, path) {
            noteDownload(name, id, { status: 'saved to ' + path, ended: true });
        },
        onDownloadFailed: function (name, id, reason) {
            noteDownload(name, id, { status: 'failed: ' + reason, ended: true });
        },
        onIconChanged: function (name, base64) {
            state[name].icon = base64 ? 'data:image/png;base64,' + base64 : '';
            if (name === api.active)
                $('favicon').src = state[name].icon;
        }
    };

    // The host's answers to a view's signals, called with the signal's own
    // arguments. Replace any of them from the console.
    var answers = {
        onLinkClicked: function (sender, url) {
            // Links never navigate by themselves: the host decides.
            if (checked('followLinks'))
                sender.autoNav(String(url));
        },
        onMessage: function (sender, cmd, message) {
            // Messages come from page content: treat them as untrusted input.
            // Replies go back as JSON literals, never as pasted script text.
            if (cmd === 'ping')
                sender.eval('window.onHostReply && onHostReply(' + JSON.stringify({ pong: message }) + ')');
        },
        onSchemeRequest: function (sender, id, url, method) {
            // A scheme served without a directory waits for the host's answer:
            // this one says how to give your own.
            sender.companion.answerSchemeRequest(id, 404, 'text/plain',
                    method + ' ' + url + ': not found (replace answers.onSchemeRequest to answer it)');
        }
    };

    // Records every emission of signal on source and runs its reaction and
    // the host's answer. QtWebKit crashes when a handler throws while a load
    // or a reply emits the signal: every failure stays in here.
    function listen(source, signal) {
        source[signal].connect(function () {
            var args = Array.prototype.slice.call(arguments);
            var sender = args.shift();
            var from = sender ? sender.objectName : '?';
            try {
                record(from, signal, args);
                if (reactions[signal] && state[from])
                    reactions[signal].apply(null, [from].concat(args));
                if (typeof answers[signal] === 'function')
                    answers[signal].apply(null, [sender].concat(args));
            } catch (e) {
                record(from, 'error', [signal + ': ' + e]);
            }
        });
    }

    function attach(element, name) {
        element.objectName = name;
        signals.forEach(function (signal) { listen(element, signal); });
        if (element.companion)
            companionSignals.forEach(function (signal) { listen(element.companion, signal); });
        api.views[name] = makeProxy(name, element);
        addLogViewChip(name);
    }

    // The plug-in object exists once the element has been laid out; poll briefly.
    function whenCreated(element, then) {
        var tries = 0;
        (function poll() {
            if (typeof element.nav === 'function')
                then();
            else if (++tries < 250)
                setTimeout(poll, 20);
            else
                record('?', 'error', ['no QxWebView: is the plug-in in the host\'s plug-in directory?']);
        })();
    }

    // ---- views, each with its own panels ------------------------------------------

    // The panels' fields are the driven view's: each view keeps what was typed
    // for it. Fields marked data-global (the answers, which serve every view) stay.
    function panelFields() {
        return Array.prototype.filter.call(document.querySelectorAll('#sections input, #sections textarea'),
                                           function (field) { return !field.hasAttribute('data-global') && field.id; });
    }
    var fieldDefaults = {};
    function saveFields(name) {
        if (!state[name])
            return;
        var fields = {};
        panelFields().forEach(function (field) {
            fields[field.id] = field.type === 'checkbox' || field.type === 'radio' ? field.checked : field.value;
        });
        Array.prototype.forEach.call(document.querySelectorAll('#sections input[type=radio]:not([data-global])'), function (field) {
            fields['radio:' + field.name + ':' + field.value] = field.checked;
        });
        state[name].fields = fields;
    }
    function loadFields(name) {
        var fields = state[name] && state[name].fields || fieldDefaults;
        panelFields().forEach(function (field) {
            var value = fields.hasOwnProperty(field.id) ? fields[field.id] : fieldDefaults[field.id];
            if (field.type === 'checkbox')
                field.checked = Boolean(value);
            else if (field.type !== 'radio')
                field.value = value === undefined ? '' : value;
        });
        Array.prototype.forEach.call(document.querySelectorAll('#sections input[type=radio]:not([data-global])'), function (field) {
            var key = 'radio:' + field.name + ':' + field.value;
            field.checked = Boolean(fields.hasOwnProperty(key) ? fields[key] : fieldDefaults[key]);
        });
    }

    // The panels' outputs: results of one view, kept with it and shown while it is driven.
    var outputs = ['htmlOut', 'evalOut', 'dialogOut', 'networkOut', 'shotInfo', 'saveInfo', 'findOut', 'limitsOut', 'rulesOut',
                   'windowsOut', 'pdfOut'];
    function output(name, id, text) {
        if (!state[name])
            return;
        state[name].outputs[id] = text;
        if (name === api.active)
            setText(id, text);
    }
    function renderOutputs() {
        var current = state[api.active];
        outputs.forEach(function (id) { setText(id, current && current.outputs[id] || ''); });
        showPicture(current ? current.picture : '');
        quietCookies();
        renderDownloads();
    }

    function drive(name) {
        if (api.active && api.active !== name)
            saveFields(api.active);
        api.active = state[name] ? name : null;
        window.view = api.active ? api.views[api.active] : undefined;
        viewNames.forEach(function (other) {
            if (state[other])
                state[other].box.classList.toggle('driven', other === api.active);
        });
        Array.prototype.forEach.call($('driveViews').childNodes, function (chip) {
            chip.className = chip.textContent === name ? 'on' : '';
        });
        loadFields(api.active);
        if (api.active) {
            var current = state[api.active];
            if (current.url !== undefined)
                $('address').value = current.url;
            addressLength();
            $('favicon').src = current.icon || '';
            window.picture = current.picture || '';
        }
        renderOutputs();
        renderAction();
        refreshSettings();
    }

    // The panels' switches show what the driven view was given, however it was given.
    // Fields with a state the view can tell show that state.
    function syncControls(settings, real) {
        $('hookAlert').checked = settings.hookAlert.value === 'on';
        $('hookConfirm').checked = settings.hookConfirm.value === 'on';
        $('confirmReturn').checked = settings.confirmReturn.value.indexOf('true') === 0;
        $('hookChooseFile').checked = settings.hookChooseFile.value !== 'off';
        $('loadingVisible').checked = settings.loading.value !== 'off';
        if (!real) {
            $('disableDiskCache').checked = settings.diskCache.value === 'off';
            $('disableImage').checked = settings.images.value === 'off';
            $('disablePlugin').checked = settings.plugins.value === 'off';
            $('disableJavascript').checked = settings.javascript.value === 'off';
            return;
        }
        var got = real.got;
        $('disableDiskCache').checked = !got.diskCache;
        $('disableImage').checked = !got.images;
        $('disablePlugin').checked = !got.plugins;
        $('disableJavascript').checked = !got.javascript;
        $('storagePath').value = got.localStorage ? got.storageDirectory : '';
        var proxy = /^(HTTP|SOCKS5) (?:([^@]*)@)?(.*):(\d+)$/.exec(got.proxy);
        var type = proxy ? proxy[1] === 'HTTP' ? 'http' : 'socks5' : 'none';
        document.querySelector('input[name=proxyType][value=' + type + ']').checked = true;
        if (proxy) {
            $('proxyHost').value = proxy[3];
            $('proxyPort').value = proxy[4];
            $('proxyUser').value = proxy[2] ? proxy[2].replace(/:\*\*\*$/, '') : '';
        }
        if (real.zoomFactor !== undefined) {
            $('zoomFactor').value = String(real.zoomFactor);
            $('zoomTextOnly').checked = real.textOnly;
        }
        showBlockedCount();
    }

    function refreshViewButtons() {
        var chips = $('driveViews');
        chips.innerHTML = '';
        var names = viewNames.filter(function (name) { return state[name]; });
        names.forEach(function (name) {
            var chip = document.createElement('button');
            chip.textContent = name;
            chip.setAttribute('data-view', name);
            chip.title = 'Drive view ' + name + ' from the panels and as view in the console';
            chip.className = name === api.active ? 'on' : '';
            chip.addEventListener('click', function () { drive(name); });
            chips.appendChild(chip);
            // The last view stays: the panels need one to drive.
            state[name].box.querySelector('.remove').disabled = names.length < 2;
        });
        $('addView').disabled = names.length === viewNames.length;
    }

    function newViewState(box) {
        return { box: box, settings: newSettings(), outputs: {}, picture: '', downloads: {}, windowNotes: [] };
    }

    function makeBox(name) {
        var box = document.createElement('div');
        box.className = 'viewbox';
        box.id = 'box' + name;
        box.innerHTML = '<div class="caption"><button class="drive">view ' + name + '</button><span class="url"></span>'
                + '<button class="remove" title="Remove the &lt;object&gt; element: the view goes with it">remove</button></div>'
                + '<div class="slot" id="slot' + name + '"></div>';
        $('views').appendChild(box);
        return box;
    }

    function bindBox(name, box) {
        box.querySelector('.drive').addEventListener('click', function () { drive(name); });
        box.querySelector('.remove').addEventListener('click', function () { removeView(name); });
    }

    // A new view; with a window's id, one that shows that window, made at
    // once: the window is chosen before the handler of onNewWindowRequested
    // returns. Returns whether the window found its view.
    function addView(windowId) {
        var name = viewNames.filter(function (candidate) { return !state[candidate]; })[0];
        if (!name)
            return false;
        var box = makeBox(name);
        state[name] = newViewState(box);
        bindBox(name, box);
        // The embedding itself is the part a host page copies.
        var ran = runCode("var element = document.createElement('object');\n"
                           + "element.id = 'view" + name + "';\n"
                           + "element.type = 'application/x-morvanta-webkit';\n"
                           + "document.getElementById('slot" + name + "').appendChild(element);", 'views', name);
        state[name].lastAction = ran;
        var element = $('view' + name);
        element.className = 'view';
        state[name].element = element;
        refreshViewButtons();
        function created() {
            if (!state[name] || state[name].element !== element)
                return;
            attach(element, name);
            drive(name);
            refreshViewButtons();
        }
        if (windowId !== undefined) {
            // Reading a property lays the element out: the view is made now.
            if (typeof element.nav !== 'function') {
                removeView(name);
                return false;
            }
            created();
            state[name].popup = true;
            if (action('Windows', 'view.companion.' + callText('adoptWindow', [windowId])) !== true) {
                removeView(name);
                return false;
            }
            return true;
        }
        whenCreated(element, function () {
            created();
            element.html('<body style="font:14px \'DejaVu Sans\',sans-serif;background:#eef6ee"><h3>View ' + name + '</h3>'
                         + '<p>Signals from here are logged as [' + name + '].</p></body>');
        });
        return true;
    }

    function removeView(name) {
        if (!state[name] || Object.keys(state).length < 2)
            return;
        var box = state[name].box;
        delete state[name];
        delete api.views[name];
        if (api.active === name) {
            api.active = null;
            drive(viewNames.filter(function (other) { return state[other]; })[0]);
        }
        // An embedded view that holds the keyboard focus must drop it before
        // its element goes.
        action('views', 'playgroundHost.releaseEmbeddedFocus();\n'
               + "var element = document.getElementById('view" + name + "');\n"
               + 'element.parentNode.removeChild(element);');
        box.parentNode.removeChild(box);
        refreshViewButtons();
    }

    // ---- panels -------------------------------------------------------------------

    function buildTabs() {
        var sections = document.querySelectorAll('#sections section');
        Array.prototype.forEach.call(sections, function (section, index) {
            var tab = document.createElement('button');
            tab.textContent = section.getAttribute('data-tab');
            tab.addEventListener('click', function () {
                Array.prototype.forEach.call(sections, function (s) { s.classList.remove('active'); });
                Array.prototype.forEach.call($('tabs').childNodes, function (t) { t.classList.remove('active'); });
                section.classList.add('active');
                tab.classList.add('active');
                if (section.getAttribute('data-tab') === 'Settings')
                    refreshSettings();
            });
            $('tabs').appendChild(tab);
            if (index === 0)
                tab.click();
        });
    }

    function bindNavigation() {
        click('back', function () { action('toolbar', 'view.back()'); });
        click('forward', function () { action('toolbar', 'view.forward()'); });
        click('reload', function () {
            // A page set with html() has its base URL as location; reloading
            // that would load the base itself (often a directory). Set it again.
            var page = state[api.active] && state[api.active].htmlPage;
            if (page && state[api.active].element.eval('location.href') === page.shownAt)
                action('toolbar', 'view.html(' + literal(page.content) + ', ' + literal(page.url) + ')');
            else
                action('toolbar', 'view.reload()');
        });
        function go(slot) { action('toolbar', 'view.' + callText(slot, [val('address')])); }
        click('nav', function () { go('nav'); });
        click('autoNav', function () { go('autoNav'); });
        on('address', 'keydown', function (event) {
            if (event.keyCode === 13) {
                event.preventDefault();
                go('nav');
            }
        });
        // Pasted from here: QtWebKit's own paste into a text area runs for
        // minutes on a location of megabytes. A location is one line.
        on('address', 'paste', function (event) {
            var data = event.clipboardData ? event.clipboardData.getData('text/plain') : null;
            if (typeof data !== 'string')
                return;
            event.preventDefault();
            var box = $('address');
            var text = data.replace(/[\r\n]+/g, '');
            var start = box.selectionStart;
            box.value = box.value.slice(0, start) + text + box.value.slice(box.selectionEnd);
            box.selectionStart = box.selectionEnd = start + text.length;
            addressLength();
        });
        on('address', 'input', addressLength);
        click('addView', function () { addView(); });
    }

    // Said at once: nav would refuse a location longer than it takes.
    function addressLength() {
        var length = $('address').value.length;
        var over = length > navMaxChars;
        $('address').classList.toggle('toolong', over);
        setText('addressNote', over ? 'the location is ' + count(length) + ' characters: nav takes at most '
                                      + count(navMaxChars) + ' and refuses it' : '');
    }

    function bindContent() {
        click('setHtml', function () {
            var name = api.active;
            var content = val('htmlSource');
            var url = val('htmlBase');
            action('Content', 'view.' + callText('html', [content, url]));
            if (state[name])
                state[name].htmlPage = { content: content, url: url, shownAt: state[name].element.eval('location.href') };
        });
        click('getHtml', function () {
            var name = api.active;
            var html = action('Content', 'view.html()');
            output(name, 'htmlOut', html === undefined ? '' : String(html));
        });
    }

    function parseMessage(text) {
        try {
            return JSON.parse(text);
        } catch (error) {
            return text;
        }
    }

    function bindBridge() {
        click('eval', function () {
            var name = api.active;
            var value = action('Script', 'view.' + callText('eval', [val('evalSource')]));
            var ran = state[name] && state[name].lastAction;
            var call = ran && ran.calls[0];
            var text = typeof value === 'string' ? value : describe(value);
            if (call && (call.outcome.status !== 'done' || value === null || value === ''))
                text += '\n(' + call.outcome.text + ')';
            output(name, 'evalOut', text);
        });
        click('postMessage', function () {
            action('Script', 'view.' + callText('postMessage', [val('msgCmd'), parseMessage(val('msgBody'))]));
        });
        click('setupJsAPIObject', function () { action('Script', 'view.setupJsAPIObject()'); });
        click('uninstJsAPIObject', function () { action('Script', 'view.uninstJsAPIObject()'); });
        click('insertScript', function () {
            action('Script', 'view.' + callText('insertScript', [val('scriptKey'), val('scriptSource')]));
        });
        click('removeScript', function () { action('Script', 'view.' + callText('removeScript', [val('scriptKey')])); });
        click('clearScript', function () { action('Script', 'view.clearScript()'); });
    }

    // The handler code each choice installs: shown and run like any action.
    function answerCode(signal) {
        var body;
        if (signal === 'onAlert') {
            body = { system: '    e.system(true);',
                     silent: '    e.system(false);',
                     message: "    e.system(true);\n    e.message('The host says: ' + msg);" }[radio('alertAnswer')];
            return 'answers.onAlert = function (sender, e, msg) {\n' + body + '\n};';
        }
        if (signal === 'onConfirm') {
            body = { system: '    e.system(true);',
                     yes: '    e.system(false);\n    e.retBool(true);',
                     no: '    e.system(false);\n    e.retBool(false);' }[radio('confirmAnswer')];
            return 'answers.onConfirm = function (sender, e, msg) {\n' + body + '\n};';
        }
        body = radio('chooseAnswer') === 'path'
                ? '    e.system(false);\n    e.message(' + literal(val('chooseAnswerPath')) + ');'
                : '    e.system(true);';
        if (signal === 'onNewWindowRequested') {
            body = { here: '    sender.companion.openWindowHere(id);',
                     newView: '    playground.openInNewView(id);',
                     refuse: '    sender.companion.refuseWindow(id);' }[radio('windowAnswer')];
            return 'answers.onNewWindowRequested = function (sender, id, url, name, features) {\n' + body + '\n};';
        }
        if (signal === 'onPermissionRequested') {
            body = { deny: '    sender.companion.answerPermission(id, false);',
                     grant: '    sender.companion.answerPermission(id, true);',
                     wait: '    // No answer: the request is denied when its time-out ends.' }[radio('permissionAnswer')];
            return 'answers.onPermissionRequested = function (sender, id, origin, feature) {\n' + body + '\n};';
        }
        if (signal === 'onPrompt') {
            body = { system: '    e.system(true);',
                     answer: '    e.system(false);\n    e.message(' + literal(val('promptHandlerAnswer')) + ');\n    e.retBool(true);',
                     cancel: '    e.system(false);\n    e.retBool(false);' }[radio('promptAnswer')];
            return 'answers.onPrompt = function (sender, e, msg, defaultValue) {\n' + body + '\n};';
        }
        if (signal === 'onDownloadRequested') {
            body = radio('downloadAnswer') === 'decline' ? '    sender.companion.declineDownload(id);'
                 : '    sender.companion.acceptDownload(id, ' + literal(val('downloadDirectory')) + ');';
            return 'answers.onDownloadRequested = function (sender, id, url, fileName, mimeType, size) {\n' + body + '\n};';
        }
        return 'answers.onChooseFile = function (sender, e, oldFile) {\n' + body + '\n};';
    }

    function installAnswer(signal, panel) {
        showAction(api.active, runCode(answerCode(signal), panel || 'Dialogs'));
    }

    function bindDialogs() {
        on('hookAlert', 'change', function () { action('Dialogs', 'view.' + callText('setHookAlert', [checked('hookAlert')])); });
        function confirmHook() {
            action('Dialogs', 'view.' + callText('setHookConfirm', [checked('hookConfirm')]) + ';\n'
                   + 'view.' + callText('setConfirmReturn', [checked('confirmReturn'), val('confirmText')]) + ';');
        }
        on('hookConfirm', 'change', confirmHook);
        on('confirmReturn', 'change', confirmHook);
        on('confirmText', 'change', confirmHook);
        function chooseHook() {
            action('Dialogs', 'view.' + callText('setHookChooseFile', [checked('hookChooseFile'), val('hookFilePath')]));
        }
        on('hookChooseFile', 'change', chooseHook);
        on('hookFilePath', 'change', chooseHook);
        click('getAlertMsg', function () {
            var name = api.active;
            output(name, 'dialogOut', 'last alert: ' + action('Dialogs', 'view.getAlertMsg()'));
        });
        click('getConfirmMsg', function () {
            var name = api.active;
            output(name, 'dialogOut', 'last confirm: ' + action('Dialogs', 'view.getConfirmMsg()'));
        });
        ['alertAnswer', 'confirmAnswer', 'chooseAnswer'].forEach(function (group) {
            var signal = { alertAnswer: 'onAlert', confirmAnswer: 'onConfirm', chooseAnswer: 'onChooseFile' }[group];
            Array.prototype.forEach.call(document.querySelectorAll('input[name=' + group + ']'), function (input) {
                input.addEventListener('change', function () { installAnswer(signal); });
            });
        });
        on('chooseAnswerPath', 'change', function () {
            if (radio('chooseAnswer') === 'path')
                installAnswer('onChooseFile');
        });
    }

    // The table of the driven view's cookies, from getCookie's "a=1;b=2".
    function renderCookies(text) {
        var domain = val('cookieDomain');
        var body = $('cookieTable').tBodies[0];
        body.innerHTML = '';
        String(text || '').split(';').filter(Boolean).forEach(function (pair) {
            var at = pair.indexOf('=');
            var name = at < 0 ? pair : pair.slice(0, at);
            var row = body.insertRow(-1);
            row.insertCell(-1).textContent = name;
            row.insertCell(-1).textContent = at < 0 ? '' : pair.slice(at + 1);
            var remove = document.createElement('button');
            remove.textContent = 'deleteCookie';
            remove.addEventListener('click', function () {
                cookieAction('view.' + callText('deleteCookie', [name, domain]));
            });
            row.insertCell(-1).appendChild(remove);
        });
    }

    function quietCookies() {
        var current = state[api.active];
        var domain = val('cookieDomain');
        // Only where getCookie can find something, so that it logs nothing.
        var readable = current && current.element && typeof current.element.getCookie === 'function'
                && current.settings.jar && (domain || pageHost(api.active));
        renderCookies(readable ? quietly(function () { return current.element.getCookie('', domain); }) : '');
    }

    // Runs a changing call, then lists the cookies again without making that a call of its own.
    function cookieAction(code) {
        action('Cookies', code);
        quietCookies();
    }

    function bindCookies() {
        click('setCookiePath', function () { cookieAction('view.' + callText('setCookiePath', [val('cookiePath')])); });
        click('getCookie', function () {
            renderCookies(action('Cookies', 'view.' + callText('getCookie', ['', val('cookieDomain')])));
        });
        click('clearCookie', function () { cookieAction('view.' + callText('clearCookie', [val('cookieDomain')])); });
        click('setCookie', function () {
            cookieAction('view.' + callText('setCookie', [val('cookieKey'), val('cookieValue'), val('cookieDomain')]));
        });
        click('setCookieString', function () {
            cookieAction('view.' + callText('setCookieString', [val('cookieString'), val('cookieDomain')]));
        });
    }

    // The outcome of the view's last action, for a panel's own output.
    function lastOutcome(name) {
        var ran = state[name] && state[name].lastAction;
        var call = ran && ran.calls[ran.calls.length - 1];
        return call ? call.outcome.text : ran && ran.error !== undefined ? String(ran.error) : '';
    }

    function bindNetwork() {
        click('applyProxy', function () {
            var name = api.active;
            var type = radio('proxyType');
            var portText = val('proxyPort').trim() || '0';
            if (type !== 'none' && !/^[-+]?\d+$/.test(portText)) {
                // The slots take an integer: a host page would pass a number.
                output(name, 'networkOut', 'not run: the port field holds ' + literal(val('proxyPort')) + ', not a whole number');
                return;
            }
            var port = parseInt(portText, 10);
            var code = type === 'http' ? callText('httpProxy', [val('proxyHost'), port])
                     : type === 'socks5' ? callText('socks5Proxy', [val('proxyHost'), port, val('proxyUser'), val('proxyPassword')])
                     : 'noProxy()';
            action('Network', 'view.' + code);
            output(name, 'networkOut', lastOutcome(name));
        });
        function toggle(slot) {
            on(slot, 'change', function () { action('Network', 'view.' + callText(slot, [checked(slot)])); });
        }
        ['disableDiskCache', 'disableImage', 'disablePlugin', 'disableJavascript'].forEach(toggle);
        click('clearMemory', function () {
            var name = api.active;
            action('Network', 'view.clearMemory()');
            output(name, 'networkOut', 'memory caches cleared');
        });
        click('saveAsCache', function () {
            var name = api.active;
            action('Network', 'view.' + callText('saveAsCache', [val('cacheUrl'), val('cacheFile')]));
            output(name, 'networkOut', lastOutcome(name));
        });
        click('setStoragePath', function () {
            var name = api.active;
            action('Network', 'view.' + callText('setStoragePath', [val('storagePath')]));
            output(name, 'networkOut', lastOutcome(name));
        });
        click('setUserAgent', function () { action('Network', 'view.' + callText('setUserAgent', [val('userAgent')])); });
    }

    // ---- pictures ----------------------------------------------------------------

    // Width and height from the PNG's header, without waiting for the image to decode.
    function pngSize(base64) {
        try {
            var head = atob(base64.slice(0, 32));
            var word = function (at) {
                return ((head.charCodeAt(at) << 24) >>> 0) + (head.charCodeAt(at + 1) << 16)
                        + (head.charCodeAt(at + 2) << 8) + head.charCodeAt(at + 3);
            };
            return { width: word(16), height: word(20) };
        } catch (error) {
            return null;
        }
    }

    // The slots give "" without a reason; the playground looks at the page to find one.
    function whyNoPicture(element, kind, args) {
        var width = args[kind === 'elementshot' ? 3 : 2] | 0;
        var height = args[kind === 'elementshot' ? 4 : 3] | 0;
        if (kind !== 'elementgrab' && (width < 0 || height < 0))
            return 'a negative width or height';
        if (kind === 'elementshot' && !args[0])
            return 'the selector is empty';
        var probe = {
            screenshot: '(function () { var r = document.documentElement;'
                    + ' return r ? { width: r.scrollWidth, height: r.scrollHeight } : { root: false }; })()',
            elementshot: '(function () { var e; try { e = document.querySelector(' + literal(String(args[0])) + '); }'
                    + ' catch (error) { return { parses: false }; }'
                    + ' if (!e) return { match: false };'
                    + ' var r = e.getBoundingClientRect(); return { width: r.width, height: r.height }; })()',
            elementgrab: '(function () { if (!document.documentElement) return { root: false };'
                    + ' var e = document.elementFromPoint(' + (args[0] | 0) + ', ' + (args[1] | 0) + ') || document.documentElement;'
                    + ' var r = e.getBoundingClientRect(); return { width: r.width, height: r.height }; })()'
        }[kind];
        var seen = element.eval(probe);
        if (!seen || typeof seen !== 'object')
            return 'the page could not be looked at (is JavaScript off in the view?)';
        if (seen.root === false)
            return 'the document has no root element';
        if (seen.parses === false)
            return 'the selector does not parse';
        if (seen.match === false)
            return 'nothing in the page matches ' + literal(String(args[0]));
        var w = width > 0 && height > 0 ? width : Math.ceil(seen.width);
        var h = width > 0 && height > 0 ? height : Math.ceil(seen.height);
        if (!w || !h)
            return kind === 'screenshot' ? 'the page is empty (' + w + ' x ' + h + ')' : 'the element has no size (' + w + ' x ' + h + ')';
        if (w * h > capturePixelBound)
            return 'the picture would be ' + w + ' x ' + h + ' px, past the bound of ' + count(capturePixelBound) + ' px';
        return '';
    }

    function showPicture(base64) {
        if (base64)
            $('shot').src = 'data:image/png;base64,' + base64;
        else
            $('shot').removeAttribute('src');
    }

    function capture(kind, args) {
        var name = api.active;
        window.picture = '';
        var result = action('Capture', 'picture = view.' + callText(kind, args));
        var base64 = typeof result === 'string' ? result : '';
        if (!state[name])
            return;
        state[name].picture = base64;
        output(name, 'saveInfo', '');
        output(name, 'shotInfo', kind + ': ' + lastOutcome(name));
        if (name === api.active)
            showPicture(base64);
    }

    function bindCapture() {
        click('screenshot', function () { capture('screenshot', [num('shotX'), num('shotY'), num('shotW'), num('shotH')]); });
        click('elementshot', function () {
            capture('elementshot', [val('elemSelector'), num('elemX'), num('elemY'), num('elemW'), num('elemH')]);
        });
        click('elementgrab', function () { capture('elementgrab', [num('grabX'), num('grabY')]); });
        on('shotActual', 'change', function () { $('shotFrame').classList.toggle('actual', checked('shotActual')); });
        $('picturePath').value = host.suggestedPicturePath();
        click('savePicture', function () {
            var name = api.active;
            var result = action('Capture', 'playgroundHost.savePicture(picture, ' + literal(val('picturePath')) + ')');
            if (result && result.saved)
                output(name, 'saveInfo', 'saved ' + result.path + ' (' + result.bytes + ' bytes)');
            else
                output(name, 'saveInfo', 'not saved: ' + (result ? result.error : 'the call failed'));
        });
    }

    // ---- the companion's tools ----------------------------------------------------

    function bindTools() {
        function findCode() {
            return 'view.companion.' + callText('find', [val('findText'), checked('findCase'), checked('findWord'),
                                                          checked('findBackwards'), checked('findWrap')]);
        }
        click('find', function () { action('Tools', findCode()); });
        on('findText', 'keydown', function (event) {
            if (event.keyCode === 13) {
                event.preventDefault();
                action('Tools', findCode());
            }
        });
        click('clearFind', function () {
            var name = api.active;
            action('Tools', 'view.companion.clearFind()');
            output(name, 'findOut', 'no search');
        });
        on('findHighlight', 'change', function () {
            action('Tools', 'view.companion.' + callText('setFindHighlightAll', [checked('findHighlight')]));
        });
        click('setZoom', function () {
            // The factor as typed: a text that is no number is the slot's to refuse.
            var text = val('zoomFactor').trim();
            var factor = /^[-+]?(\d+\.?\d*|\.\d+)$/.test(text) ? parseFloat(text) : text;
            action('Tools', 'view.companion.' + callText('setZoom', [factor, checked('zoomTextOnly')]));
        });
        on('userZoom', 'change', function () {
            action('Tools', 'view.companion.' + callText('setUserZoomEnabled', [checked('userZoom')]));
        });
        click('setReplyLimits', function () {
            var name = api.active;
            var text = val('limitValue').trim();
            var limits = {};
            limits[val('limitKey')] = /^\d+$/.test(text) ? Number(text) : text;
            action('Tools', 'view.companion.setReplyLimits(' + JSON.stringify(limits) + ')');
            output(name, 'limitsOut', lastOutcome(name));
        });
        click('replyLimits', function () {
            var name = api.active;
            output(name, 'limitsOut', describe(action('Tools', 'view.companion.replyLimits()')));
        });
        click('setDiskCacheMaximumSize', function () {
            var name = api.active;
            var text = val('cacheMax').trim();
            action('Tools', 'view.companion.' + callText('setDiskCacheMaximumSize', [/^\d+$/.test(text) ? Number(text) : text]));
            output(name, 'limitsOut', lastOutcome(name));
        });
    }

    function showBlockedCount() {
        var current = state[api.active];
        var companion = current && current.element && current.element.companion;
        setText('blockedCount', companion ? 'blocked so far: ' + count(companion.blockedRequestCount()) : '');
    }

    function bindRules() {
        function hosts() {
            return val('blockList').split(/\s+/).filter(Boolean);
        }
        function rule(code) {
            var name = api.active;
            action('Rules', 'view.companion.' + code);
            output(name, 'rulesOut', lastOutcome(name));
            showBlockedCount();
        }
        click('blockHosts', function () { rule(callText('blockHosts', [hosts()])); });
        click('unblockHosts', function () { rule(callText('unblockHosts', [hosts()])); });
        click('blockUrl', function () { rule(callText('blockUrl', [val('blockPattern')])); });
        click('unblockUrl', function () { rule(callText('unblockUrl', [val('blockPattern')])); });
        click('blockResource', function () { rule(callText('blockResource', [val('resourceKind'), checked('resourceBlocked')])); });
        click('setRequestHeader', function () {
            rule(callText('setRequestHeader', [val('headerName'), val('headerValue'), val('headerPattern')]));
        });
        click('removeRequestHeader', function () { rule(callText('removeRequestHeader', [val('headerName'), val('headerPattern')])); });
        click('clearRequestRules', function () { rule('clearRequestRules()'); });
        click('serveScheme', function () { rule(callText('serveScheme', [val('schemeName'), val('schemeDirectory')])); });
        click('unserveScheme', function () { rule(callText('unserveScheme', [val('schemeName')])); });
    }

    // The local server's pages, each a button that loads it in the driven view.
    function bindServer() {
        var base = host.serverUrl();
        var list = $('serverPages');
        if (!base) {
            list.textContent = 'The local server could not listen: see standard error.';
            return;
        }
        host.serverPages().forEach(function (page) {
            var url = base.replace(/\/$/, '') + page.path;
            var item = document.createElement('li');
            var go = document.createElement('button');
            go.textContent = page.path;
            go.setAttribute('data-path', page.path);
            go.title = 'view.nav(' + literal(url) + ')';
            go.addEventListener('click', function () {
                $('address').value = url;
                action('Server', 'view.' + callText('nav', [url]));
            });
            item.appendChild(go);
            item.appendChild(document.createTextNode(' ' + page.what));
            list.appendChild(item);
        });
    }

    // ---- downloads ----------------------------------------------------------------

    // A view's downloads by id, as their signals tell.
    function noteDownload(name, id, change) {
        var downloads = state[name].downloads;
        var entry = downloads[id] || (downloads[id] = { id: id, fileName: '', url: '', what: '', received: 0, total: -1 });
        Object.keys(change).forEach(function (key) { entry[key] = change[key]; });
        if (name === api.active)
            renderDownloads();
    }

    function renderDownloads() {
        var list = $('downloadList');
        list.innerHTML = '';
        var current = state[api.active];
        if (!current)
            return;
        Object.keys(current.downloads).sort(function (a, b) { return b - a; }).forEach(function (id) {
            var entry = current.downloads[id];
            var item = document.createElement('li');
            item.setAttribute('data-id', id);
            var bar = document.createElement('progress');
            bar.max = entry.total > 0 ? entry.total : 1;
            bar.value = entry.total > 0 ? entry.received : entry.ended && entry.status.indexOf('saved') === 0 ? 1 : 0;
            item.appendChild(bar);
            item.appendChild(document.createTextNode(' ' + id + ': ' + (entry.fileName || entry.url) + (entry.what ? ' (' + entry.what + ')' : '')
                                                     + ', ' + count(entry.received) + (entry.total > 0 ? ' of ' + count(entry.total) : '')
                                                     + ' bytes, ' + entry.status + ' '));
            if (!entry.ended) {
                var cancel = document.createElement('button');
                cancel.textContent = 'cancelDownload';
                cancel.addEventListener('click', function () {
                    action('Downloads', 'view.companion.' + callText('cancelDownload', [Number(id)]));
                });
                item.appendChild(cancel);
            }
            list.appendChild(item);
        });
    }

    // What the view's permission requests and notifications were, newest last.
    function noteWindows(name, line) {
        var lines = state[name].windowNotes;
        lines.push(line);
        if (lines.length > 50)
            lines.shift();
        output(name, 'windowsOut', lines.join('\n'));
    }

    function bindWindows() {
        Array.prototype.forEach.call(document.querySelectorAll('input[name=windowAnswer]'), function (input) {
            input.addEventListener('change', function () { installAnswer('onNewWindowRequested', 'Windows'); });
        });
        Array.prototype.forEach.call(document.querySelectorAll('input[name=permissionAnswer]'), function (input) {
            input.addEventListener('change', function () { installAnswer('onPermissionRequested', 'Windows'); });
        });
        click('setPermissionTimeout', function () {
            var text = val('permissionTimeout').trim();
            action('Windows', 'view.companion.' + callText('setPermissionTimeout', [/^-?\d+$/.test(text) ? Number(text) : text]));
        });
        Array.prototype.forEach.call(document.querySelectorAll('input[name=promptAnswer]'), function (input) {
            input.addEventListener('change', function () { installAnswer('onPrompt'); });
        });
        on('promptHandlerAnswer', 'change', function () {
            if (radio('promptAnswer') === 'answer')
                installAnswer('onPrompt');
        });
        function promptHook() {
            action('Dialogs', 'view.companion.' + callText('setHookPrompt', checked('hookPrompt') ? [true, val('promptHookAnswer')] : [false]));
        }
        on('hookPrompt', 'change', promptHook);
        on('promptHookAnswer', 'change', function () {
            if (checked('hookPrompt'))
                promptHook();
        });
        click('getPromptMsg', function () {
            var name = api.active;
            output(name, 'dialogOut', 'last prompt: ' + action('Dialogs', 'view.companion.getPromptMsg()'));
        });
    }

    function bindDownloads() {
        $('downloadDirectory').value = host.suggestedDownloadDirectory();
        Array.prototype.forEach.call(document.querySelectorAll('input[name=downloadAnswer]'), function (input) {
            input.addEventListener('change', function () { installAnswer('onDownloadRequested', 'Downloads'); });
        });
        on('downloadDirectory', 'change', function () { installAnswer('onDownloadRequested', 'Downloads'); });
        click('download', function () {
            action('Downloads', 'view.companion.' + callText('download', [val('downloadUrl'), val('downloadDirectory')]));
        });
    }

    function bindOverlay() {
        click('setLoadingVisible', function () {
            action('Overlay', 'view.' + callText('setLoadingVisible', [checked('loadingVisible'), val('loadingPath'),
                                                                      num('loadingW'), num('loadingH')]));
        });
        click('printPreview', function () { action('Overlay', 'view.printPreview()'); });
        $('pdfPath').value = host.suggestedPdfPath();
        click('printToPdf', function () {
            // Only what differs from the defaults, as a host would write it.
            var options = {};
            var size = val('pdfPageSize').trim();
            if (size && size.toUpperCase() !== 'A4')
                options.pageSize = size;
            if (val('pdfOrientation') !== 'portrait')
                options.orientation = val('pdfOrientation');
            var margins = val('pdfMargins').trim();
            if (margins !== '10')
                options.margins = /^\d+(\.\d+)?$/.test(margins) ? Number(margins) : margins;
            if (!checked('pdfBackground'))
                options.background = false;
            if (!checked('pdfOutline'))
                options.outline = false;
            if (val('pdfHeader'))
                options.headerCenter = val('pdfHeader');
            if (val('pdfFooter'))
                options.footerCenter = val('pdfFooter');
            action('Overlay', 'view.companion.printToPdf(' + literal(val('pdfPath')) + ', ' + JSON.stringify(options) + ')');
        });
        click('cancelPdf', function () { action('Overlay', 'view.companion.cancelPdf()'); });
    }

    // ---- the Web Inspector -------------------------------------------------------

    // Through the host object: the inspector is the host kit's, not a slot of the view.
    function bindInspector() {
        click('inspectView', function () {
            if (api.active && !host.inspectView(api.active))
                addToTranscript([transcriptItem('thrown', 'no inspector for view ' + api.active + ': see the log')]);
        });
        click('inspectHost', function () { host.inspectHostPage(); });
    }

    // ---- room for the log and the console ---------------------------------------

    // A bar dragged with the mouse; moved(dx, dy) from where the press was.
    function dragBar(id, moved) {
        on(id, 'mousedown', function (event) {
            event.preventDefault();
            var x = event.clientX;
            var y = event.clientY;
            var start = moved(0, 0);
            function move(e) { moved(e.clientX - x, e.clientY - y, start); }
            function up() {
                document.removeEventListener('mousemove', move);
                document.removeEventListener('mouseup', up);
                document.body.classList.remove('dragging');
            }
            document.body.classList.add('dragging');
            document.addEventListener('mousemove', move);
            document.addEventListener('mouseup', up);
        });
    }

    function bindSplitters() {
        var footer = document.querySelector('footer');
        // Whatever the drag, the panels above keep room for their controls.
        var minFooter = 140;
        var minMain = 300;
        dragBar('footerSplit', function (dx, dy, start) {
            if (start === undefined)
                return footer.getBoundingClientRect().height;
            var room = window.innerHeight - $('toolbar').getBoundingClientRect().height - minMain;
            footer.style.height = Math.max(minFooter, Math.min(room, start - dy)) + 'px';
        });
        var consolePane = $('consolePane');
        dragBar('consoleSplit', function (dx, dy, start) {
            if (start === undefined)
                return consolePane.getBoundingClientRect().width;
            var room = footer.getBoundingClientRect().width - 260;
            consolePane.style.width = Math.max(260, Math.min(room, start - dx)) + 'px';
        });
        // The window may shrink under a size dragged earlier.
        window.addEventListener('resize', function () {
            var room = window.innerHeight - $('toolbar').getBoundingClientRect().height - minMain;
            if (footer.style.height && parseFloat(footer.style.height) > room)
                footer.style.height = Math.max(minFooter, room) + 'px';
            var wide = footer.getBoundingClientRect().width - 260;
            if (consolePane.style.width && parseFloat(consolePane.style.width) > wide)
                consolePane.style.width = Math.max(260, wide) + 'px';
        });
    }

    // ---- start -------------------------------------------------------------------

    api.openInNewView = function (id) { return addView(id); };
    window.views = api.views;
    window.answers = answers;
    window.picture = '';

    panelFields().forEach(function (field) {
        fieldDefaults[field.id] = field.type === 'checkbox' ? field.checked : field.value;
    });
    Array.prototype.forEach.call(document.querySelectorAll('#sections input[type=radio]:not([data-global])'), function (field) {
        fieldDefaults['radio:' + field.name + ':' + field.value] = field.checked;
    });

    buildTabs();
    bindConsole();
    bindLog();
    bindNavigation();
    bindContent();
    bindBridge();
    bindDialogs();
    bindCookies();
    bindNetwork();
    bindCapture();
    bindOverlay();
    bindTools();
    bindRules();
    bindServer();
    bindDownloads();
    bindWindows();
    bindInspector();
    captureHostConsole();
    bindSplitters();
    ['onAlert', 'onConfirm', 'onChooseFile', 'onDownloadRequested', 'onNewWindowRequested', 'onPermissionRequested',
     'onPrompt'].forEach(function (signal) {
        runCode(answerCode(signal), 'start', '');
    });

    state.A = newViewState($('boxA'));
    state.A.element = $('viewA');
    bindBox('A', state.A.box);
    drive('A');
    refreshViewButtons();
    whenCreated($('viewA'), function () {
        attach($('viewA'), 'A');
        drive('A');
        action('toolbar', 'view.' + callText('nav', [val('address')]));
    });

    return api;
})();
