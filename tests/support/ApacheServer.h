#pragma once
// Debian's Apache 2 (package apache2-bin) with mod_cgid, as the system's own instance runs CGI
// scripts: started by a test on a loopback port with a configuration of its own in a folder of its
// own, the settings that bear on CGI as Debian ships them (event MPM, its timeouts, keep-alive,
// mod_reqtimeout). Started by root, it runs its children and scripts as www-data, as the system's
// does; otherwise as the test's user.
#include "support/FtpServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

class ApacheServer {
public:
    static QString binary() { return QStringLiteral("/usr/sbin/apache2"); }
    static QString modules() { return QStringLiteral("/usr/lib/apache2/modules"); }
    static bool available() { return QFileInfo(binary()).isExecutable() && QFile::exists(modules() + "/mod_cgid.so"); }
    // The user the scripts run as when the test runs as root.
    static bool asWwwData() { return ::geteuid() == 0; }

    // Makes folder readable and passable by the scripts' user, and the folders above it passable
    // (the test's temporary folders are its own alone).
    static void openToServer(const QString& folder)
    {
        const QString start = QDir(folder).absolutePath();
        for (QString at = start; at.size() > 1; at = QFileInfo(at).absolutePath()) {
            const QFile::Permissions p = QFile::permissions(at);
            const QFile::Permissions want = at == start ? QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup
                                                        : QFile::ExeOther | QFile::ExeGroup;
            if ((p & want) != want)
                QFile::setPermissions(at, p | want);
        }
    }

    // More of the configuration, as lines.
    QString more;

    ~ApacheServer() { stop(); }

    // Serves the files of documents and the scripts of cgi under /cgi-bin/; false when it did not
    // come up (errorLog() says why).
    bool start(const QString& documents, const QString& cgi)
    {
        if (!available() || !dir_.isValid())
            return false;
        openToServer(dir_.path());
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            QFile conf(dir_.filePath("httpd.conf"));
            if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            conf.write(configuration(documents, cgi).toUtf8());
            conf.close();
            process_.setProcessChannelMode(QProcess::MergedChannels);
            process_.start(binary(), {"-f", dir_.filePath("httpd.conf"), "-DFOREGROUND"});
            if (process_.waitForStarted(60000) && serving(process_, port_))
                return true;
            stop();
        }
        return false;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();  // Apache ends its children and the CGI daemon with it
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    quint16 port() const { return port_; }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
    }
    QString errorLog() const
    {
        QFile log(dir_.filePath("error.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private:
    QString configuration(const QString& documents, const QString& cgi) const
    {
        const QString m = modules(), d = dir_.path();
        QString c = QStringLiteral(
            "ServerRoot \"%1\"\nServerName 127.0.0.1\nListen 127.0.0.1:%2\n"
            "PidFile \"%1/httpd.pid\"\nDefaultRuntimeDir \"%1\"\nMutex file:%1 default\n"
            "ErrorLog \"%1/error.log\"\nLogLevel warn\n"
            "LoadModule mpm_event_module %3/mod_mpm_event.so\n"
            "LoadModule authz_core_module %3/mod_authz_core.so\n"
            "LoadModule alias_module %3/mod_alias.so\n"
            "LoadModule reqtimeout_module %3/mod_reqtimeout.so\n"
            "LoadModule cgid_module %3/mod_cgid.so\n"
            "ScriptSock \"%1/cgid.sock\"\n"
            // Debian's apache2.conf, mpm_event.conf and reqtimeout.conf
            "Timeout 300\nKeepAlive On\nMaxKeepAliveRequests 100\nKeepAliveTimeout 5\nHostnameLookups Off\n"
            "StartServers 2\nMinSpareThreads 25\nMaxSpareThreads 75\nThreadLimit 64\nThreadsPerChild 25\n"
            "MaxRequestWorkers 150\nMaxConnectionsPerChild 0\n"
            "RequestReadTimeout header=20-40,minrate=500 body=10,minrate=500\n"
            "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>\n"
            "DocumentRoot \"%4\"\n<Directory \"%4\">\n  Require all granted\n</Directory>\n"
            "ScriptAlias /cgi-bin/ \"%5/\"\n<Directory \"%5\">\n  Require all granted\n</Directory>\n")
                        .arg(d)
                        .arg(port_)
                        .arg(m, QDir(documents).absolutePath(), QDir(cgi).absolutePath());
        if (asWwwData())
            c += QStringLiteral("User www-data\nGroup www-data\n");
        return c + more;
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};
