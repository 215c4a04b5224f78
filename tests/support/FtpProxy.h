#pragma once
// The FTP proxy of ftp_proxy.py (system Python) between a client and a server on 127.0.0.1: it
// delays the commands, resets the control connection, or cuts, stalls or throttles the data of a
// store, as the options given say (see the script).
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

class FtpProxy {
public:
    // False when the proxy did not come up.
    bool start(quint16 serverPort, const QStringList& options)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(ORV_TEST_SUPPORT_DIR "/ftp_proxy.py"),
                                   QStringLiteral("--target-port"), QString::number(serverPort)}
                           + options);
        if (!process_.waitForStarted(60000))
            return false;
        // A busy machine takes its time; the limit only ends a proxy that never comes up.
        QDeadlineTimer deadline(60000);
        while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(500);
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return false;
        port_ = quint16(line.mid(5).toUInt());
        return port_ != 0;
    }
    ~FtpProxy()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};
