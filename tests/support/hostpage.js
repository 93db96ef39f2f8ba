// SPDX-License-Identifier: MIT
// Test helpers available to every test host page as window.qxtest.
window.qxtest = (function () {
    var signals = ['onLinkClicked', 'onStatusBarMessage', 'onTitleChanged', 'onUrlChanged',
                   'onLoadStarted', 'onLoadProgress', 'onLoadFinished', 'onIconChanged',
                   'onFinished', 'onMessage', 'onAlert', 'onConfirm', 'onChooseFile'];
    var api = {
        events: [],
        // Connects every signal of view; each emission is kept with the view's
        // name (told apart by the sender argument) and the remaining arguments.
        record: function (view, name) {
            signals.forEach(function (signal) {
                view[signal].connect(function () {
                    var args = Array.prototype.slice.call(arguments);
                    var sender = args.shift();
                    api.events.push({ signal: signal, view: name, sameSender: !!sender && sender.qxtestName === view.qxtestName,
                                      args: args });
                    var handler = api.handlers[signal];
                    if (handler)
                        handler.apply(null, [sender].concat(args));
                });
            });
        },
        handlers: {},
        count: function (signal, view) {
            return api.events.filter(function (e) {
                return e.signal === signal && (view === undefined || e.view === view);
            }).length;
        },
        all: function (signal, view) {
            return api.events.filter(function (e) {
                return e.signal === signal && (view === undefined || e.view === view);
            });
        },
        last: function (signal, view) {
            var found = api.all(signal, view);
            return found.length ? found[found.length - 1] : null;
        },
        clear: function () { api.events = []; }
    };
    return api;
})();
