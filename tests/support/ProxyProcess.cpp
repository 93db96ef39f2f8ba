// SPDX-License-Identifier: MIT
#include "ProxyProcess.h"
#include "TestHttpServer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

namespace {

const int startAttempts = 3;
const int startTimeoutMs = 5000;

} // namespace

ProxyProcess::ProxyProcess(QObject *parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ProxyProcess::~ProxyProcess()
{
    stop();
}

bool ProxyProcess::startTinyproxy()
{
    m_usesLogFile = true;
    const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    // The port is only known free when it is chosen; another process may take
    // it first, so a proxy that cannot listen is started again on a new one.
    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        m_port = TestHttpServer::closedPort();
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QStringLiteral("Port %1\n"
                                  "Listen 127.0.0.1\n"
                                  "Allow 127.0.0.1\n"
                                  "LogFile \"%2\"\n"
                                  "LogLevel Info\n"
                                  "MaxClients 20\n"
                                  "Timeout 30\n")
                           .arg(m_port)
                           .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")))
                           .toUtf8());
        file.close();
        if (start(QStringLiteral("tinyproxy"), { QStringLiteral("-d"), QStringLiteral("-c"), config }))
            return true;
    }
    return false;
}

bool ProxyProcess::startMicrosocks(const QString &user, const QString &password)
{
    m_usesLogFile = false;
    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        m_port = TestHttpServer::closedPort();
        QStringList arguments { QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("-p"), QString::number(m_port) };
        if (!user.isEmpty())
            arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
        if (start(QStringLiteral("microsocks"), arguments))
            return true;
    }
    return false;
}

void ProxyProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString ProxyProcess::log() const
{
    if (!m_usesLogFile)
        return QString::fromLocal8Bit(m_output);
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

bool ProxyProcess::start(const QString &program, const QStringList &arguments)
{
    stop();
    m_output.clear();
    disconnect(&m_process, &QProcess::readyRead, this, nullptr);
    connect(&m_process, &QProcess::readyRead, this, [this] { m_output += m_process.readAll(); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(startTimeoutMs))
        return false;
    if (waitUntilAccepting(startTimeoutMs))
        return true;
    stop();
    return false;
}

bool ProxyProcess::waitUntilAccepting(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}
