// SPDX-License-Identifier: MIT
#include "InvokeMe.h"

#include "QxWebView.h"

InvokeMe::InvokeMe(QxWebView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
}

void InvokeMe::postMessage(const QVariant &cmd, const QVariant &message)
{
    m_view->postMessage(cmd, message);
}
