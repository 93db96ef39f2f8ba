// SPDX-License-Identifier: MIT
#include "QxHostCompanion.h"

#include "QxHostLogging.h"

#include <QxViewCompanionInterface.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>

class QxHostCompanionPrivate
{
public:
    // The companion's calls, or null with a log line naming the call.
    QxViewCompanionInterface *target(const char *call) const;

    QPointer<QObject> view;
    QPointer<QObject> companion;
    QxViewCompanionInterface *calls = nullptr;
};

QxViewCompanionInterface *QxHostCompanionPrivate::target(const char *call) const
{
    if (!companion) {
        qCWarning(lcHost, "QxHostCompanion::%s: %s; nothing done", call,
                  view ? "the object is no view of QxWebkit" : "the view is gone");
        return nullptr;
    }
    return calls;
}

QxHostCompanion::QxHostCompanion(QObject *view, QObject *parent)
    : QObject(parent)
    , d(new QxHostCompanionPrivate)
{
    d->view = view;
    QObject *companion = view ? view->findChild<QObject *>(QStringLiteral(QxViewCompanion_objectName),
                                                            Qt::FindDirectChildrenOnly)
                              : nullptr;
    QxViewCompanionInterface *calls = qobject_cast<QxViewCompanionInterface *>(companion);
    if (!calls || calls->protocolVersion() != QxViewCompanionInterface_version) {
        qCWarning(lcHost, "QxHostCompanion: %s has no companion of this host kit's version; every call will do nothing",
                  view ? view->metaObject()->className() : "a null object");
        return;
    }
    d->companion = companion;
    d->calls = calls;

    // Each signal declared here has its namesake on the companion.
    const QMetaObject *mine = &staticMetaObject;
    const QMetaObject *theirs = companion->metaObject();
    for (int i = mine->methodOffset(); i < mine->methodCount(); ++i) {
        const QMetaMethod signal = mine->method(i);
        if (signal.methodType() != QMetaMethod::Signal)
            continue;
        const int source = theirs->indexOfSignal(signal.methodSignature().constData());
        if (source < 0 || !QMetaObject::connect(companion, source, this, i))
            qCWarning(lcHost, "QxHostCompanion: the companion has no signal %s; it will not be relayed",
                      signal.methodSignature().constData());
    }
}

QxHostCompanion::~QxHostCompanion() = default;

bool QxHostCompanion::isValid() const
{
    return d->companion;
}

QObject *QxHostCompanion::view() const
{
    return d->view;
}

// --- New windows ---

bool QxHostCompanion::adoptWindow(int id)
{
    QxViewCompanionInterface *calls = d->target("adoptWindow");
    return calls && calls->adoptWindow(id);
}

bool QxHostCompanion::openWindowHere(int id)
{
    QxViewCompanionInterface *calls = d->target("openWindowHere");
    return calls && calls->openWindowHere(id);
}

void QxHostCompanion::refuseWindow(int id)
{
    if (QxViewCompanionInterface *calls = d->target("refuseWindow"))
        calls->refuseWindow(id);
}

// --- Permissions ---

void QxHostCompanion::answerPermission(int id, bool granted)
{
    if (QxViewCompanionInterface *calls = d->target("answerPermission"))
        calls->answerPermission(id, granted);
}

void QxHostCompanion::setPermissionTimeout(int milliseconds)
{
    if (QxViewCompanionInterface *calls = d->target("setPermissionTimeout"))
        calls->setPermissionTimeout(milliseconds);
}

// --- Prompt ---

void QxHostCompanion::setHookPrompt(bool isHook, const QVariant &answer)
{
    if (QxViewCompanionInterface *calls = d->target("setHookPrompt"))
        calls->setHookPrompt(isHook, answer);
}

QString QxHostCompanion::getPromptMsg() const
{
    QxViewCompanionInterface *calls = d->target("getPromptMsg");
    return calls ? calls->getPromptMsg() : QString();
}
