// SPDX-License-Identifier: MIT
// The playground's host page script: every public slot of QxWebView is driven
// from a panel and every signal is shown in the event log. Each panel action
// is a line of JavaScript, shown in the "JavaScript it ran" box and run exactly
// as the host console runs what the developer types, so what is shown can be
// copied into any host page (docs/api.md describes each call).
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
    // Off in the log until asked for: they come by the dozen with every load.
    var noisy = { onLoadProgress: true, onFinished: true, onStatusBarMessage: true };
    var viewNames = ['A', 'B', 'C', 'D'];
    var maxEvents = 5000;
    var shownLogLines = 300;
    var maxTranscript = 400;
    // What capture refuses above (4 bytes a pixel).
    var captureByteCap = 256 * 1024 * 1024;

    var api = { ready: false, views: {}, events: [], active: null };
    var state = {};          // per view name: element, settings, url, icon, html page
    var history = [];
    var historyAt = 0;
    var logPaused = false;
    var logShowsView = {};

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
    function show(id, value) {
        $(id).textContent = typeof value === 'string' ? value : JSON.stringify(value, null, 1);
    }

    // A JavaScript literal for a value, as it appears in the code shown.
    function literal(value) {
        if (value === undefined)
            return 'undefined';
        return JSON.stringify(value);
    }
    function callText(name, args) {
        return name + '(' + args.map(literal).join(', ') + ')';
    }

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
        if (text === undefined)
            text = String(value);
        return text.length > 120 ? text.slice(0, 117) + '..." (' + text.length + ' chars)' : text;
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
            scripts: {}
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

    // How a call changes what the view was given; args as the caller passed them.
    var settingChanges = {
        noProxy: function (s) { s.proxy = { value: 'none' }; },
        httpProxy: function (s, a) {
            var host = String(a[0]);
            // "host:port" in one string wins over the port argument; two colons are a host.
            var hasPort = host.split(':').length === 2;
            s.proxy = { value: 'HTTP ' + (hasPort ? host : host + ':' + ((a[1] | 0) & 0xffff)) };
        },
        socks5Proxy: function (s, a) {
            s.proxy = { value: 'SOCKS5 ' + (a[2] ? a[2] + (a[3] ? ':***' : '') + '@' : '')
                               + a[0] + ':' + ((a[1] | 0) & 0xffff) };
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

    // The script object the console and the panels call: it passes every call
    // on to the view's own slot and notes what the call set.
    function makeProxy(name, element) {
        var proxy = {};
        slots.forEach(function (slot) {
            proxy[slot] = function () {
                var args = Array.prototype.slice.call(arguments);
                var result = invoke(element, slot, args);
                var change = settingChanges[slot];
                if (change && state[name]) {
                    change(state[name].settings, args);
                    noteCall(state[name].settings, slot, args);
                    refreshSettings();
                }
                return result;
            };
        });
        signals.forEach(function (signal) { proxy[signal] = element[signal]; });
        Object.defineProperty(proxy, 'objectName', {
            get: function () { return element.objectName; },
            set: function (value) { element.objectName = value; }
        });
        return proxy;
    }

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
            settings[row].call = 'view.' + callText(slot, args);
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
        return lines.join('\n');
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
            show('settingsCode', '');
            return;
        }
        var settings = current.settings;
        syncControls(settings);
        settingRows.forEach(function (row) {
            var entry = settings[row[0]];
            addSettingRow(body, row[1], entry.value, entry.call);
        });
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
        show('settingsCode', settingsCode(settings));
        listScripts(settings);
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

    // ---- running code: the console and every panel ----------------------------

    function transcript(kind, text, origin) {
        var item = document.createElement('li');
        item.className = kind;
        item.textContent = text;
        if (origin) {
            var tag = document.createElement('span');
            tag.className = 'origin';
            tag.textContent = origin;
            item.insertBefore(tag, item.firstChild);
            item.title = 'Click to put it in the console';
            item.addEventListener('click', function () { editInConsole(text); });
        }
        var list = $('transcript');
        list.appendChild(item);
        while (list.childNodes.length > maxTranscript)
            list.removeChild(list.firstChild);
        list.scrollTop = list.scrollHeight;
    }

    // Runs code in this host page's global scope, where view, views, answers,
    // picture and playgroundHost are, and prints what it gave.
    function runCode(code, origin) {
        transcript('in', code, origin);
        var outcome;
        try {
            // Indirect eval: the global scope, so the console's own variables stay.
            var value = (0, eval)(code);
            transcript('out', describe(value));
            outcome = { ok: true, value: value };
        } catch (error) {
            transcript('err', String(error));
            outcome = { ok: false, error: error };
        }
        refreshSettings();
        return outcome;
    }

    // A panel action: shows the code, then runs it as the console would.
    // Returns the value, or undefined when it threw.
    function action(panel, code) {
        show('code', code);
        if (!api.views[api.active]) {
            transcript('err', 'no view to drive: add one with "+ view"');
            return undefined;
        }
        var outcome = runCode(code, panel);
        return outcome.ok ? outcome.value : undefined;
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
        click('copyCode', function () { playgroundHost.copyText($('code').textContent); });
        click('editCode', function () { editInConsole($('code').textContent); });
        click('copySettings', function () { playgroundHost.copyText($('settingsCode').textContent); });
    }

    // ---- event log ------------------------------------------------------------

    function logLine(entry) {
        var item = document.createElement('li');
        item.className = 'view' + entry.view + (entry.signal === 'error' ? ' error' : '');
        item.textContent = entry.time.toTimeString().slice(0, 8) + ' [' + entry.view + '] ' + entry.signal
                + '(' + entry.args.map(describe).join(', ') + ')';
        return item;
    }

    function logShows(entry) {
        var box = document.querySelector('#logSignals input[value=' + entry.signal + ']');
        return (!box || box.checked) && logShowsView[entry.view] !== false;
    }

    function logCount() {
        var shown = $('log').childNodes.length;
        show('logCount', (logPaused ? 'paused, ' : '') + shown + ' shown of ' + api.events.length);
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

    function record(name, signal, args) {
        var entry = { view: name, signal: signal, args: args, time: new Date() };
        api.events.push(entry);
        if (api.events.length > maxEvents)
            api.events.splice(0, api.events.length - maxEvents);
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
        chip.title = 'Show or hide the events of view ' + name;
        chip.addEventListener('click', function () {
            logShowsView[name] = !logShowsView[name];
            chip.className = logShowsView[name] ? 'on' : '';
            renderLog();
        });
        $('logViews').appendChild(chip);
    }

    function bindLog() {
        signals.forEach(function (signal) {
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
        logCount();
    }

    // ---- what the host does when a view speaks ----------------------------------

    // The playground's own reactions, before the answers below.
    var reactions = {
        onStatusBarMessage: function (name, text) {
            if (name === api.active)
                show('status', text);
        },
        onUrlChanged: function (name, url) {
            state[name].url = String(url);
            state[name].box.querySelector('.url').textContent = String(url);
            if (name === api.active)
                $('address').value = String(url);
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
                show('status', ok ? 'loaded' : 'load failed');
            }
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
        }
    };

    function attach(element, name) {
        element.objectName = name;
        signals.forEach(function (signal) {
            element[signal].connect(function () {
                var args = Array.prototype.slice.call(arguments);
                var sender = args.shift();
                var from = sender ? sender.objectName : '?';
                // QtWebKit crashes when a handler throws while a load or a
                // reply emits the signal: every failure stays in here.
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
        });
        api.views[name] = makeProxy(name, element);
        addLogViewChip(name);
    }

    // The plug-in object exists once the element has been laid out; poll briefly.
    function whenCreated(element, done) {
        var tries = 0;
        (function poll() {
            if (typeof element.nav === 'function')
                done();
            else if (++tries < 250)
                setTimeout(poll, 20);
            else
                record('?', 'error', ['no QxWebView: is the plug-in in the host\'s plug-in directory?']);
        })();
    }

    // ---- views ------------------------------------------------------------------

    function drive(name) {
        api.active = state[name] ? name : null;
        window.view = api.active ? api.views[api.active] : undefined;
        viewNames.forEach(function (other) {
            if (state[other])
                state[other].box.classList.toggle('driven', other === api.active);
        });
        Array.prototype.forEach.call($('driveViews').childNodes, function (chip) {
            chip.className = chip.textContent === name ? 'on' : '';
        });
        if (api.active) {
            var current = state[api.active];
            if (current.url !== undefined)
                $('address').value = current.url;
            $('favicon').src = current.icon || '';
        }
        refreshSettings();
    }

    // The panels' switches show what the driven view was given, however it was given.
    function syncControls(settings) {
        $('hookAlert').checked = settings.hookAlert.value === 'on';
        $('hookConfirm').checked = settings.hookConfirm.value === 'on';
        $('confirmReturn').checked = settings.confirmReturn.value.indexOf('true') === 0;
        $('hookChooseFile').checked = settings.hookChooseFile.value !== 'off';
        $('disableDiskCache').checked = settings.diskCache.value === 'off';
        $('disableImage').checked = settings.images.value === 'off';
        $('disablePlugin').checked = settings.plugins.value === 'off';
        $('disableJavascript').checked = settings.javascript.value === 'off';
        $('loadingVisible').checked = settings.loading.value !== 'off';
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

    function addView() {
        var name = viewNames.filter(function (candidate) { return !state[candidate]; })[0];
        if (!name)
            return;
        var box = makeBox(name);
        state[name] = { box: box, settings: newSettings() };
        bindBox(name, box);
        // The embedding itself is the part a host page copies.
        action('views', "var element = document.createElement('object');\n"
               + "element.id = 'view" + name + "';\n"
               + "element.type = 'application/x-morvanta-webkit';\n"
               + "document.getElementById('slot" + name + "').appendChild(element);");
        var element = $('view' + name);
        element.className = 'view';
        state[name].element = element;
        refreshViewButtons();
        whenCreated(element, function () {
            if (!state[name] || state[name].element !== element)
                return;
            attach(element, name);
            drive(name);
            refreshViewButtons();
            api.views[name].html('<body style="font:14px \'DejaVu Sans\',sans-serif;background:#eef6ee"><h3>View ' + name + '</h3>'
                                 + '<p>Signals from here are logged as [' + name + '].</p></body>');
        });
    }

    function removeView(name) {
        if (!state[name] || Object.keys(state).length < 2)
            return;
        var box = state[name].box;
        delete state[name];
        delete api.views[name];
        if (api.active === name)
            drive(viewNames.filter(function (other) { return state[other]; })[0]);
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
            if (page && view.eval('location.href') === page.shownAt)
                action('toolbar', 'view.html(' + literal(page.content) + ', ' + literal(page.url) + ')');
            else
                action('toolbar', 'view.reload()');
        });
        function go(slot) { action('toolbar', 'view.' + callText(slot, [val('address')])); }
        click('nav', function () { go('nav'); });
        click('autoNav', function () { go('autoNav'); });
        on('address', 'keydown', function (event) {
            if (event.keyCode === 13)
                go('nav');
        });
        click('addView', addView);
    }

    function bindContent() {
        click('setHtml', function () {
            var content = val('htmlSource');
            var url = val('htmlBase');
            action('Content', 'view.' + callText('html', [content, url]));
            if (state[api.active])
                state[api.active].htmlPage = { content: content, url: url, shownAt: view.eval('location.href') };
        });
        click('getHtml', function () { show('htmlOut', String(action('Content', 'view.html()'))); });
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
            var value = action('Script', 'view.' + callText('eval', [val('evalSource')]));
            show('evalOut', typeof value === 'string' ? value : describe(value));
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
        return 'answers.onChooseFile = function (sender, e, oldFile) {\n' + body + '\n};';
    }

    function installAnswer(signal) {
        var code = answerCode(signal);
        show('code', code);
        runCode(code, 'Dialogs');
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
        click('getAlertMsg', function () { show('dialogOut', 'last alert: ' + action('Dialogs', 'view.getAlertMsg()')); });
        click('getConfirmMsg', function () { show('dialogOut', 'last confirm: ' + action('Dialogs', 'view.getConfirmMsg()')); });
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

    function listCookies() {
        var domain = val('cookieDomain');
        var body = $('cookieTable').tBodies[0];
        body.innerHTML = '';
        // getCookie gives "a=1;b=2" for the domain (empty: the page's host).
        var text = action('Cookies', 'view.' + callText('getCookie', ['', domain]));
        String(text || '').split(';').filter(Boolean).forEach(function (pair) {
            var at = pair.indexOf('=');
            var name = at < 0 ? pair : pair.slice(0, at);
            var row = body.insertRow(-1);
            row.insertCell(-1).textContent = name;
            row.insertCell(-1).textContent = at < 0 ? '' : pair.slice(at + 1);
            var remove = document.createElement('button');
            remove.textContent = 'deleteCookie';
            remove.addEventListener('click', function () {
                action('Cookies', 'view.' + callText('deleteCookie', [name, domain]));
                listCookies();
            });
            row.insertCell(-1).appendChild(remove);
        });
    }

    // Runs a changing call, then lists the cookies again; the code box keeps
    // the call rather than the listing.
    function cookieAction(code) {
        action('Cookies', code);
        listCookies();
        show('code', code);
    }

    function bindCookies() {
        click('setCookiePath', function () { cookieAction('view.' + callText('setCookiePath', [val('cookiePath')])); });
        click('getCookie', listCookies);
        click('clearCookie', function () { cookieAction('view.' + callText('clearCookie', [val('cookieDomain')])); });
        click('setCookie', function () {
            cookieAction('view.' + callText('setCookie', [val('cookieKey'), val('cookieValue'), val('cookieDomain')]));
        });
        click('setCookieString', function () {
            cookieAction('view.' + callText('setCookieString', [val('cookieString'), val('cookieDomain')]));
        });
    }

    function bindNetwork() {
        click('applyProxy', function () {
            var type = radio('proxyType');
            var code = type === 'http' ? callText('httpProxy', [val('proxyHost'), num('proxyPort')])
                     : type === 'socks5' ? callText('socks5Proxy', [val('proxyHost'), num('proxyPort'), val('proxyUser'), val('proxyPassword')])
                     : 'noProxy()';
            action('Network', 'view.' + code);
            show('networkOut', 'proxy set: from the next request on');
        });
        function toggle(slot) {
            on(slot, 'change', function () { action('Network', 'view.' + callText(slot, [checked(slot)])); });
        }
        ['disableDiskCache', 'disableImage', 'disablePlugin', 'disableJavascript'].forEach(toggle);
        click('clearMemory', function () {
            action('Network', 'view.clearMemory()');
            show('networkOut', 'memory caches cleared');
        });
        click('saveAsCache', function () {
            var saved = action('Network', 'view.' + callText('saveAsCache', [val('cacheUrl'), val('cacheFile')]));
            show('networkOut', saved ? 'cached body written to ' + val('cacheFile')
                                     : 'not written: the cache is off, the URL is not in it, or the file cannot be written');
        });
        click('setStoragePath', function () { action('Network', 'view.' + callText('setStoragePath', [val('storagePath')])); });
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
    function whyNoPicture(kind, args) {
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
        var seen = state[api.active].element.eval(probe);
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
        if (w * h * 4 > captureByteCap)
            return 'the picture would be ' + w + ' x ' + h + ' px, over the 256 MiB cap';
        return 'the picture could not be made';
    }

    function capture(kind, args) {
        window.picture = '';
        playgroundHost.waitCursorUntilIdle();
        var result = action('Capture', 'picture = view.' + callText(kind, args));
        var base64 = typeof result === 'string' ? result : '';
        $('saveInfo').textContent = '';
        if (!base64) {
            $('shot').removeAttribute('src');
            show('shotInfo', kind + ': no picture: ' + whyNoPicture(kind, args));
            return;
        }
        var size = pngSize(base64);
        show('shotInfo', kind + ': ' + (size ? size.width + ' x ' + size.height + ' px, ' : '')
             + base64.length + ' base64 characters');
        $('shot').src = 'data:image/png;base64,' + base64;
    }

    function bindCapture() {
        var rect = function () { return [num('shotX'), num('shotY'), num('shotW'), num('shotH')]; };
        click('screenshot', function () { capture('screenshot', rect()); });
        click('elementshot', function () { capture('elementshot', [val('shotSelector')].concat(rect())); });
        click('elementgrab', function () { capture('elementgrab', [num('shotX'), num('shotY')]); });
        $('picturePath').value = playgroundHost.suggestedPicturePath();
        click('savePicture', function () {
            var result = action('Capture', 'playgroundHost.savePicture(picture, ' + literal(val('picturePath')) + ')');
            if (result && result.saved)
                show('saveInfo', 'saved ' + result.path + ' (' + result.bytes + ' bytes)');
            else
                show('saveInfo', 'not saved: ' + (result ? result.error : 'the call failed'));
        });
    }

    function bindOverlay() {
        click('setLoadingVisible', function () {
            action('Overlay', 'view.' + callText('setLoadingVisible', [checked('loadingVisible'), val('loadingPath'),
                                                                      num('loadingW'), num('loadingH')]));
        });
        click('printPreview', function () {
            // Rendering a long page takes a while before the dialog shows: say
            // so, and let the page paint that before the call blocks.
            show('busy', 'printPreview(): rendering the pages, then the preview (modal)');
            setTimeout(function () {
                playgroundHost.waitCursorUntilIdle();
                action('Overlay', 'view.printPreview()');
                show('busy', '');
            }, 30);
        });
    }

    // ---- start -------------------------------------------------------------------

    window.views = api.views;
    window.answers = answers;
    window.picture = '';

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
    ['onAlert', 'onConfirm', 'onChooseFile'].forEach(function (signal) {
        runCode(answerCode(signal), 'start');
    });

    state.A = { box: $('boxA'), element: $('viewA'), settings: newSettings() };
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
