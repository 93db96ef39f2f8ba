// The playground's host page script: every public slot of QxWebView is driven
// from a panel and every signal is shown in the event log. Read it as the
// worked example of the host page API (docs/api.md describes each call).
var playground = (function () {
    'use strict';

    var signals = ['onLinkClicked', 'onStatusBarMessage', 'onTitleChanged', 'onUrlChanged',
                   'onLoadStarted', 'onLoadProgress', 'onLoadFinished', 'onIconChanged',
                   'onFinished', 'onMessage', 'onAlert', 'onConfirm', 'onChooseFile'];
    var noisy = { onLoadProgress: true, onFinished: true };
    var api = { ready: false, views: {}, events: [], scripts: {} };

    function $(id) { return document.getElementById(id); }
    function val(id) { return $(id).value; }
    function num(id) { return parseInt($(id).value, 10) || 0; }
    function checked(id) { return $(id).checked; }
    function view() { return api.views[val('target')]; }
    function on(id, event, handler) { $(id).addEventListener(event, handler); }
    function click(id, handler) { on(id, 'click', handler); }

    // Script wrappers of one view are not identical (===) from one signal to
    // the next, so every view carries its name in objectName.
    function nameOf(sender) { return sender ? sender.objectName : '?'; }

    function show(id, value) {
        $(id).textContent = typeof value === 'string' ? value : JSON.stringify(value, null, 1);
    }

    function describe(value) {
        if (value === null || value === undefined)
            return String(value);
        if (typeof value === 'object' && typeof value.retBool === 'function')
            return 'e';
        var text = typeof value === 'string' ? JSON.stringify(value) : JSON.stringify(value) || String(value);
        return text.length > 120 ? text.slice(0, 117) + '..." (' + text.length + ' chars)' : text;
    }

    // ---- event log ----------------------------------------------------------

    function record(name, signal, args) {
        var entry = { view: name, signal: signal, args: args, time: new Date() };
        api.events.push(entry);
        if (noisy[signal] && !checked('logNoisy'))
            return;
        var item = document.createElement('li');
        item.className = 'view' + name;
        item.textContent = entry.time.toTimeString().slice(0, 8) + ' [' + name + '] ' + signal
                + '(' + args.map(describe).join(', ') + ')';
        var log = $('log');
        log.insertBefore(item, log.firstChild);
        while (log.childNodes.length > 300)
            log.removeChild(log.lastChild);
    }

    // ---- what the host does when a view speaks -------------------------------

    var handlers = {
        onLinkClicked: function (sender, url) {
            // Links never navigate by themselves: the host decides.
            if (checked('followLinks'))
                sender.autoNav(String(url));
        },
        onStatusBarMessage: function (sender, text) { show('status', text); },
        onUrlChanged: function (sender, url) {
            if (nameOf(sender) === val('target'))
                $('address').value = String(url);
        },
        onLoadStarted: function () { $('progress').value = 0; },
        onLoadProgress: function (sender, progress) { $('progress').value = progress; },
        onLoadFinished: function (sender, ok) {
            $('progress').value = 100;
            api.ready = true;
            show('status', ok ? 'loaded' : 'load failed');
        },
        onIconChanged: function (sender, base64) {
            $('favicon').src = base64 ? 'data:image/png;base64,' + base64 : '';
        },
        onMessage: function (sender, cmd, message) {
            // Messages come from page content: treat them as untrusted input.
            // Replies go back as JSON literals, never as pasted script text.
            if (cmd === 'ping')
                sender.eval('window.onHostReply && onHostReply(' + JSON.stringify({ pong: message }) + ')');
        },
        onAlert: function (sender, e, msg) {
            var answer = val('alertAnswer');
            e.system(answer !== 'silent');
            if (answer === 'message')
                e.message('The host says: ' + msg);
        },
        onConfirm: function (sender, e, msg) {
            var answer = val('confirmAnswer');
            e.system(answer === 'system');
            e.retBool(answer === 'yes');
        },
        onChooseFile: function (sender, e, oldFile) {
            var answer = val('chooseAnswer');
            e.system(answer === 'system');
            if (answer === 'path')
                e.message(val('chooseAnswerPath'));
        }
    };

    function attach(element, name) {
        element.objectName = name;
        signals.forEach(function (signal) {
            element[signal].connect(function () {
                var args = Array.prototype.slice.call(arguments);
                var sender = args.shift();
                record(nameOf(sender), signal, args);
                if (handlers[signal])
                    handlers[signal].apply(null, [sender].concat(args));
            });
        });
        api.views[name] = element;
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

    // ---- panels ---------------------------------------------------------------

    function buildTabs() {
        var sections = document.querySelectorAll('#panels section');
        Array.prototype.forEach.call(sections, function (section, index) {
            var tab = document.createElement('button');
            tab.textContent = section.getAttribute('data-tab');
            tab.addEventListener('click', function () {
                Array.prototype.forEach.call(sections, function (s) { s.classList.remove('active'); });
                Array.prototype.forEach.call($('tabs').childNodes, function (t) { t.classList.remove('active'); });
                section.classList.add('active');
                tab.classList.add('active');
            });
            $('tabs').appendChild(tab);
            if (index === 0)
                tab.click();
        });
    }

    function bindNavigation() {
        click('back', function () { view().back(); });
        click('forward', function () { view().forward(); });
        click('reload', function () { view().reload(); });
        click('nav', function () { view().nav(val('address')); });
        click('autoNav', function () { view().autoNav(val('address')); });
        on('address', 'keydown', function (event) {
            if (event.keyCode === 13)
                view().nav(val('address'));
        });
        click('addView', function () {
            var element = document.createElement('object');
            element.id = 'viewB';
            element.className = 'view';
            element.type = 'application/x-morvanta-webkit';
            element.width = 780;
            element.height = 200;
            $('views').appendChild(element);
            $('addView').disabled = true;
            whenCreated(element, function () {
                attach(element, 'B');
                $('target').add(new Option('view B', 'B'));
                element.html('<body style="font:14px sans-serif;background:#eef6ee"><h3>View B</h3>' +
                             '<p>Signals from here are logged as [B].</p></body>');
            });
        });
    }

    function bindContent() {
        click('setHtml', function () { view().html(val('htmlSource'), val('htmlBase')); });
        click('getHtml', function () { show('htmlOut', view().html()); });
        click('eval', function () { show('evalOut', view().eval(val('evalSource'))); });
    }

    function parseMessage(text) {
        try {
            return JSON.parse(text);
        } catch (error) {
            return text;
        }
    }

    function listScripts() {
        var list = $('scriptList');
        list.innerHTML = '';
        Object.keys(api.scripts).sort().forEach(function (key) {
            var item = document.createElement('li');
            item.textContent = key + ': ' + api.scripts[key];
            list.appendChild(item);
        });
    }

    function bindBridge() {
        click('postMessage', function () { view().postMessage(val('msgCmd'), parseMessage(val('msgBody'))); });
        click('setupJsAPIObject', function () { view().setupJsAPIObject(); });
        click('uninstJsAPIObject', function () { view().uninstJsAPIObject(); });
        // The view has no getter for its scripts; the host keeps its own list.
        click('insertScript', function () {
            view().insertScript(val('scriptKey'), val('scriptSource'));
            api.scripts[val('scriptKey')] = val('scriptSource');
            listScripts();
        });
        click('removeScript', function () {
            view().removeScript(val('scriptKey'));
            delete api.scripts[val('scriptKey')];
            listScripts();
        });
        click('clearScript', function () {
            view().clearScript();
            api.scripts = {};
            listScripts();
        });
    }

    function bindDialogs() {
        on('hookAlert', 'change', function () { view().setHookAlert(checked('hookAlert')); });
        function confirmHook() {
            view().setHookConfirm(checked('hookConfirm'));
            view().setConfirmReturn(checked('confirmReturn'), val('confirmText'));
        }
        on('hookConfirm', 'change', confirmHook);
        on('confirmReturn', 'change', confirmHook);
        on('confirmText', 'change', confirmHook);
        function chooseHook() { view().setHookChooseFile(checked('hookChooseFile'), val('hookFilePath')); }
        on('hookChooseFile', 'change', chooseHook);
        on('hookFilePath', 'change', chooseHook);
        click('getAlertMsg', function () { show('dialogOut', 'last alert: ' + view().getAlertMsg()); });
        click('getConfirmMsg', function () { show('dialogOut', 'last confirm: ' + view().getConfirmMsg()); });
    }

    function listCookies() {
        var domain = val('cookieDomain');
        var body = $('cookieTable').tBodies[0];
        body.innerHTML = '';
        // getCookie() gives "a=1;b=2" for the domain (empty: the page's host).
        view().getCookie('', domain).split(';').filter(Boolean).forEach(function (pair) {
            var at = pair.indexOf('=');
            var name = at < 0 ? pair : pair.slice(0, at);
            var row = body.insertRow(-1);
            row.insertCell(-1).textContent = name;
            row.insertCell(-1).textContent = at < 0 ? '' : pair.slice(at + 1);
            var remove = document.createElement('button');
            remove.textContent = 'deleteCookie';
            remove.addEventListener('click', function () {
                view().deleteCookie(name, domain);
                listCookies();
            });
            row.insertCell(-1).appendChild(remove);
        });
    }

    function bindCookies() {
        click('setCookiePath', function () { view().setCookiePath(val('cookiePath')); listCookies(); });
        click('getCookie', listCookies);
        click('clearCookie', function () { view().clearCookie(val('cookieDomain')); listCookies(); });
        click('setCookie', function () {
            view().setCookie(val('cookieKey'), val('cookieValue'), val('cookieDomain'));
            listCookies();
        });
        click('setCookieString', function () {
            view().setCookieString(val('cookieString'), val('cookieDomain'));
            listCookies();
        });
    }

    function bindNetwork() {
        click('applyProxy', function () {
            var type = val('proxyType');
            if (type === 'http')
                view().httpProxy(val('proxyHost'), num('proxyPort'));
            else if (type === 'socks5')
                view().socks5Proxy(val('proxyHost'), num('proxyPort'), val('proxyUser'), val('proxyPassword'));
            else
                view().noProxy();
            show('networkOut', 'proxy: ' + type + ' (from the next request on)');
        });
        on('disableDiskCache', 'change', function () { view().disableDiskCache(checked('disableDiskCache')); });
        click('clearMemory', function () { view().clearMemory(); show('networkOut', 'memory caches cleared'); });
        click('saveAsCache', function () {
            var saved = view().saveAsCache(val('cacheUrl'), val('cacheFile'));
            show('networkOut', saved ? 'cached body written to ' + val('cacheFile') : 'not in the cache (or not writable)');
        });
        click('setStoragePath', function () { view().setStoragePath(val('storagePath')); });
        on('disableImage', 'change', function () { view().disableImage(checked('disableImage')); });
        on('disablePlugin', 'change', function () { view().disablePlugin(checked('disablePlugin')); });
        on('disableJavascript', 'change', function () { view().disableJavascript(checked('disableJavascript')); });
        click('setUserAgent', function () { view().setUserAgent(val('userAgent')); });
    }

    function showPicture(base64, what) {
        if (!base64) {
            $('shot').removeAttribute('src');
            show('shotInfo', what + ': no picture (empty result)');
            return;
        }
        $('shot').onload = function () {
            show('shotInfo', what + ': ' + $('shot').naturalWidth + ' x ' + $('shot').naturalHeight
                 + ' px, ' + base64.length + ' base64 characters');
        };
        $('shot').src = 'data:image/png;base64,' + base64;
    }

    function bindCapture() {
        click('screenshot', function () {
            showPicture(view().screenshot(num('shotX'), num('shotY'), num('shotW'), num('shotH')), 'screenshot');
        });
        click('elementshot', function () {
            showPicture(view().elementshot(val('shotSelector'), num('shotX'), num('shotY'), num('shotW'), num('shotH')),
                        'elementshot');
        });
        click('elementgrab', function () { showPicture(view().elementgrab(num('shotX'), num('shotY')), 'elementgrab'); });
    }

    function bindOverlay() {
        click('setLoadingVisible', function () {
            view().setLoadingVisible(checked('loadingVisible'), val('loadingPath'), num('loadingW'), num('loadingH'));
        });
        // Modal: returns when the user closes the preview.
        click('printPreview', function () { view().printPreview(); });
    }

    function bindLog() {
        click('clearLog', function () { $('log').innerHTML = ''; api.events = []; });
    }

    buildTabs();
    bindNavigation();
    bindContent();
    bindBridge();
    bindDialogs();
    bindCookies();
    bindNetwork();
    bindCapture();
    bindOverlay();
    bindLog();

    whenCreated($('viewA'), function () {
        attach($('viewA'), 'A');
        view().nav(val('address'));
    });

    return api;
})();
