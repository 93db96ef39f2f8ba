// SPDX-License-Identifier: MIT
#include "QxCallBackEvent.h"

QxCallBackEvent::QxCallBackEvent(QObject *parent)
    : QObject(parent)
    , m_isExit(true)
    , m_isSystem(true)
    , m_retBool(false)
{
}

void QxCallBackEvent::exit(bool isExit)
{
    m_isExit = isExit;
}

void QxCallBackEvent::system(bool isSystem)
{
    m_isSystem = isSystem;
}

void QxCallBackEvent::message(const QString &msg)
{
    m_message = msg;
}

void QxCallBackEvent::retBool(bool _retBool)
{
    m_retBool = _retBool;
}
