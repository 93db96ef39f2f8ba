// SPDX-License-Identifier: MIT
#ifndef PROXYPROCESS_H
#define PROXYPROCESS_H

#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

// A real proxy server (tinyproxy or microsocks) in its own process on a high
// port of 127.0.0.1, configured inside a temporary directory and stopped by
// its process id.
class ProxyProcess : public QObject
{
    Q_OBJECT

public:
    explicit ProxyProcess(QObject *parent = nullptr);
    ~ProxyProcess() override;

    // Each returns once the proxy accepts connections; false when it did not
    // come up in time.
    bool startTinyproxy();
    bool startMicrosocks(const QString &user = QString(), const QString &password = QString());
    void stop();

    quint16 port() const { return m_port; }
    // What the proxy reported so far: tinyproxy's log file, microsocks' output.
    QString log() const;

private:
    bool start(const QString &program, const QStringList &arguments);
    bool waitUntilAccepting(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    bool m_usesLogFile = false;
};

#endif // PROXYPROCESS_H
