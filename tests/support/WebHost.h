#pragma once
// A web server for the upload's checks of what the shop's address serves.
#include <QByteArray>
#include <QProcess>
#include <QString>

// A web server on loopback as a host serves the FTP account's folders: root as the address's
// folder, the CGI folder below the prefix. A file there answers GET; an order script of the CGI
// folder answers the order scripts' check ("?bvverifica=1") with the limit given, standing in for
// the script itself; anything else of the CGI folder answers as a script that ran. Outside the
// CGI folder a script is served as it is, as a folder that does not run scripts serves it. The
// folders "prima" and "script-vecchi" are sent on (301) to "negozio" and to the CGI folder of the
// same host, "script-308" to the CGI folder with a redirect that keeps a posted form. notFound: the host's page for a file
// it does not hold.
inline const char* const kWebServer = R"(
import http.server, os, sys, urllib.parse
root, prefix, cgi, limit, missing = sys.argv[1:6]
class Host(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, code, kind, body):
        self.send_response(code)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        for before, now, code in (('/prima/', '/negozio/', 301), ('/script-vecchi/', '/cgi-bin/', 301),
                                  ('/script-308/', '/cgi-bin/', 308)):
            if path.startswith(before):
                self.send_response(code)
                self.send_header('Location', 'http://%s%s%s%s' % (self.headers['Host'], now, path[len(before):],
                                                                  '?' + url.query if url.query else ''))
                self.send_header('Content-Length', '0')
                return self.end_headers()
        if path.startswith(prefix):
            name = os.path.join(cgi, path[len(prefix):])
            if not os.path.isfile(name):
                return self.answer(404, 'text/html', missing.encode())
            if url.query == 'bvverifica=1' and os.path.basename(name).startswith('bvorder'):
                return self.answer(200, 'text/plain', ('orvanta-ordini 1\nlimite: %s\n' % limit).encode())
            return self.answer(200, 'text/html', b'<p>ok</p>')
        name = os.path.normpath(os.path.join(root, path.lstrip('/')))
        if name.startswith(root + '/') and os.path.isfile(name):
            with open(name, 'rb') as f:
                return self.answer(200, 'text/plain', f.read())
        self.answer(404, 'text/html', missing.encode())
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Host)
print('serving %d' % server.server_address[1], flush=True)
server.serve_forever()
)";

struct WebHost {
    QProcess process;
    int port = 0;
    bool start(const QString& root, const QString& cgi, const QString& limit,
               const QString& notFound = QStringLiteral("<h1>Not Found</h1>"))
    {
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kWebServer), root,
                                                           QStringLiteral("/cgi-bin/"), cgi, limit, notFound});
        if (!process.waitForStarted(60000))
            return false;
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(60000);
        const QByteArray line = process.readLine().trimmed();
        port = line.startsWith("serving ") ? line.mid(8).toInt() : 0;
        return port > 0;
    }
    ~WebHost()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

