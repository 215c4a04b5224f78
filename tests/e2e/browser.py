#!/usr/bin/python3
"""Drives headless Chromium through a built site and checks what the pages do.

Usage: browser.py --site FOLDER --steps FILE.json [--timeout SECONDS]
                  [--cgi PREFIX=FOLDER] [--cert CERT.pem --key KEY.pem [--plain]]
                  [--names NAME,...] [--redirect FROM=TO] [--force-https]

The site is served by a small HTTP server on 127.0.0.1 (a free port) for the run's length; no
other address is ever used: the browser resolves no host name, and a request that the steps
intercept (an order sent to the shop's server) is answered here without leaving the browser.
Chromium is spoken to over its DevTools pipe (file descriptors 3 and 4), so nothing beyond
Python's own library is needed.

With --cgi, a request below PREFIX (e.g. /cgi-bin/) runs the file of FOLDER it names as a web
server runs a CGI program: by the interpreter of its "#!" line, the request in its environment
and its body on the standard input; the program's headers ("Status:", "Location:") make the
answer. With --cert and --key the server speaks HTTPS with that certificate (openssl must be
installed to read its public key), and Chromium accepts that one certificate and no other;
with --plain the same folder (and CGI folder) is also served over plain HTTP on a second port,
as a web server serves one root on both schemes. The browser reaches 127.0.0.1 and localhost,
nothing else.
With --names, the browser reaches those host names too, on their schemes' own ports: port 80 is
the plain server (the only one without --cert), port 443 the HTTPS one, both on 127.0.0.1. As a
host does, --redirect answers every request for host FROM with a permanent redirect to the same
address on host TO, and --force-https answers every plain HTTP request with a permanent
redirect to the same address over HTTPS.
With --steps - the server starts first and its address is written as the first line,
"serving URL" (with --plain, "serving URL PLAIN-URL"); the steps are then read from the
standard input, so that a site can be built for that address before the run.

The steps file holds a list; each step is an object with one action:
  {"open": "page.htm"}              load a page of the site and wait for its load event; an
                                    address with its scheme is loaded as it is; with
                                    "at": ADDRESS the load must end there (a page that sends
                                    the browser on)
  {"viewport": [390, 844]}          show the pages that follow in a window of that size, as a
                                    phone (touch, no scroll bars) when narrower than 600 pixels
  {"do": "js"}                      run statements in the page
  {"init": "js"}                    run statements in every page opened from now on, before its
                                    own scripts
  {"wait": "js", "timeout": 5}      wait until the expression is true (errors count as false;
                                    the page may be changing meanwhile)
  {"eval": "js", "expect": value}   the expression's value must equal value
  {"screenshot": "FILE.png"}        write what the window shows as a picture (to look at)
  {"noerrors": true}                no script error was thrown and nothing failed to load
                                    since the last open
  {"navigations": N, "seconds": S}  the window shows at most N documents (the opened one
                                    counted) in the S seconds after the last open; the step
                                    watches them all that time
  {"until": "FILE", "timeout": 60}  wait until FILE exists: the caller changed the served
                                    site meanwhile (after reading the steps' "ok" lines)
  {"intercept": "*pattern*"}        requests to matching addresses are held from now on
  {"request": "FILE", "timeout": 30}
                                    wait for a held request, answer it with an empty page,
                                    wait until that page is shown and write the request's
                                    address, method and body as JSON to FILE
Every step may carry "name", shown in the report. Every wait is bounded by PATIENCE seconds
unless the step gives its own "timeout": a bound for a loaded machine, never a pace that the
run keeps. Exit code: 0 all steps passed, 1 a step failed, 77 Chromium is not installed,
2 bad usage.
"""
import argparse
import base64
import functools
import hashlib
import http.server
import json
import os
import select
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

CHROMIUM = '/usr/bin/chromium'
SKIP = 77
# The longest wait for anything the browser or the servers do: Chromium's start, a page's load,
# a script's answer. Runs on a machine shared with other builds take many times longer than alone.
PATIENCE = 90


class Failure(Exception):
    pass


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Served(Quiet):
    """The site's files, and the programs of the CGI folder run for the requests below its
    prefix."""
    cgi = None  # (prefix, folder)
    redirect = None  # (from host, to host)
    force_https = False

    def do_GET(self):
        if not self.moved() and not self.run_cgi():
            super().do_GET()

    def do_HEAD(self):
        if not self.moved() and not self.run_cgi():
            super().do_HEAD()

    def do_POST(self):
        if not self.moved() and not self.run_cgi():
            self.send_error(405)

    def moved(self):
        """A host's redirect of the whole site to another name or scheme, as --redirect and
        --force-https ask."""
        host = self.headers.get('Host', '')
        name, _, port = host.partition(':')
        scheme = 'https' if self.server.secure else 'http'
        target = None
        if self.force_https and not self.server.secure:
            target = 'https://%s%s' % (name, self.path)
        elif self.redirect and name.lower() == self.redirect[0]:
            target = '%s://%s%s%s' % (scheme, self.redirect[1], ':' + port if port else '', self.path)
        if not target:
            return False
        self.send_response(301, 'Moved Permanently')
        self.send_header('Location', target)
        self.send_header('Content-Length', '0')
        self.end_headers()
        return True

    def run_cgi(self):
        if not self.cgi:
            return False
        prefix, folder = self.cgi
        path, _, query = self.path.partition('?')
        if not path.startswith(prefix):
            return False
        name = urllib.parse.unquote(path[len(prefix):])
        script = os.path.join(folder, name)
        if not name or '/' in name or name.startswith('.') or not os.path.isfile(script):
            self.send_error(404)
            return True
        with open(script, 'rb') as f:
            first = f.readline()
        command = [script]
        if first.startswith(b'#!'):
            command = first[2:].decode().split() + [script]
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length) if length > 0 else b''
        port = self.server.server_address[1]
        env = {
            'PATH': '/usr/bin:/bin', 'GATEWAY_INTERFACE': 'CGI/1.1',
            'SERVER_PROTOCOL': self.request_version, 'SERVER_SOFTWARE': 'browser.py',
            'SERVER_NAME': '127.0.0.1', 'SERVER_PORT': str(port),
            'REQUEST_METHOD': self.command, 'SCRIPT_NAME': path, 'SCRIPT_FILENAME': script,
            'QUERY_STRING': query, 'REMOTE_ADDR': self.client_address[0],
            'REQUEST_SCHEME': 'https' if self.server.secure else 'http',
        }
        if self.server.secure:
            env['HTTPS'] = 'on'
        if self.command == 'POST':
            env['CONTENT_LENGTH'] = str(len(body))
            env['CONTENT_TYPE'] = self.headers.get('Content-Type', '')
        for key, value in self.headers.items():
            if key.lower() not in ('content-length', 'content-type'):
                env['HTTP_' + key.upper().replace('-', '_')] = value
        try:
            done = subprocess.run(command, input=body, capture_output=True, cwd=folder, env=env,
                                  timeout=60)
        except (OSError, subprocess.TimeoutExpired) as e:
            print('cgi %s: %s' % (name, e), flush=True)
            self.send_error(500)
            return True
        if done.stderr:
            print('cgi %s: %s' % (name, done.stderr.decode(errors='replace')[:2000]), flush=True)
        out = done.stdout
        ends = [(i, n) for i, n in ((out.find(b'\r\n\r\n'), 4), (out.find(b'\n\n'), 2)) if i >= 0]
        end, size = min(ends) if ends else (len(out), 0)
        head, rest = out[:end], out[end + size:]
        status, reason, headers = 200, 'OK', []
        for line in head.replace(b'\r\n', b'\n').split(b'\n'):
            key, _, value = line.decode('latin-1').partition(':')
            value = value.strip()
            if key.lower() == 'status':
                code, _, reason = value.partition(' ')
                status = int(code)
            elif key:
                if key.lower() == 'location' and status == 200:
                    status, reason = 302, 'Found'
                headers.append((key, value))
        if done.returncode != 0 and not head:
            status, reason, rest = 500, 'Internal Server Error', b''
        self.send_response(status, reason)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header('Content-Length', str(len(rest)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(rest)
        return True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    secure = False

    def handle_error(self, request, client_address):
        pass  # a connection the browser dropped, or a handshake it gave up


def serve(folder, cgi=None, cert=None, key=None):
    handler = functools.partial(Served, directory=folder)
    Served.cgi = cgi
    server = Server(('127.0.0.1', 0), handler)
    server.secure = bool(cert)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake happens in the request's own thread: a connection opened ahead and left
        # silent must not hold up the others.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def public_key_pin(cert):
    """The certificate's public key as Chromium names it in a list of keys to accept: the
    base64 of the SHA-256 of its DER form."""
    pem = subprocess.run(['openssl', 'x509', '-in', cert, '-noout', '-pubkey'],
                         capture_output=True, check=True).stdout
    der = subprocess.run(['openssl', 'pkey', '-pubin', '-outform', 'DER'], input=pem,
                         capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Browser:
    def __init__(self, profile, accepted_key=None, names=()):
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()

        def child():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)
            os.setsid()  # one group, so the whole browser stops with it

        # Everything the browser keeps goes into the fresh profile, never the user's home.
        env = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile + '/config',
                   XDG_CACHE_HOME=profile + '/cache')
        self.proc = subprocess.Popen(
            [CHROMIUM, '--headless', '--no-sandbox', '--disable-gpu', '--no-proxy-server',
             '--disable-background-networking', '--disable-component-update', '--no-first-run',
             '--disable-sync', '--disable-extensions', '--disable-dev-shm-usage',
             # A plain address is loaded as given, never tried over HTTPS first.
             '--disable-features=HttpsUpgrades',
             '--host-resolver-rules=' + ''.join('MAP %s:%d 127.0.0.1:%d , ' % n for n in names)
             + 'MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost',
             '--user-data-dir=' + profile + '/chromium', '--remote-debugging-pipe']
            + (['--ignore-certificate-errors-spki-list=' + accepted_key] if accepted_key else [])
            + ['about:blank'],
            pass_fds=(3, 4), preexec_fn=child, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        os.close(to_r)
        os.close(from_w)
        self.out, self.inp = to_w, from_r
        self.buf = b''
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.proc.wait()
        for fd in (self.out, self.inp):
            try:
                os.close(fd)
            except OSError:
                pass

    def _read(self, deadline):
        while b'\0' not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure('no answer from Chromium in time')
            ready, _, _ = select.select([self.inp], [], [], left)
            if ready:
                chunk = os.read(self.inp, 1 << 16)
                if not chunk:
                    raise Failure('Chromium closed its pipe')
                self.buf += chunk
        message, self.buf = self.buf.split(b'\0', 1)
        return json.loads(message)

    def call(self, method, params=None, timeout=PATIENCE, session=True):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session and self.session:
            message['sessionId'] = self.session
        os.write(self.out, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read(deadline)
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise Failure('%s: %s' % (method, answer['error'].get('message')))
                return answer.get('result', {})
            if 'method' in answer:
                self.events.append(answer)

    def wait_event(self, name, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e['method'] == name:
                    del self.events[i]  # the others stay for the checks
                    return e
            self.events.append(self._read(deadline))

    def start(self):
        target = self.call('Target.createTarget', {'url': 'about:blank'}, session=False)
        attached = self.call('Target.attachToTarget',
                             {'targetId': target['targetId'], 'flatten': True}, session=False)
        self.session = attached['sessionId']
        self.call('Page.enable')
        self.call('Runtime.enable')
        self.call('Network.enable')

    def evaluate(self, expression, timeout=PATIENCE):
        result = self.call('Runtime.evaluate', {
            'expression': expression, 'returnByValue': True, 'awaitPromise': True,
            'timeout': int(timeout * 1000)}, timeout=timeout + 5)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            text = details.get('exception', {}).get('description') or details.get('text')
            raise Failure('script error: %s' % text)
        return result.get('result', {}).get('value')

    def script_errors(self):
        """Script errors and failed loads (a missing picture, style or script) since the last
        call; a load that a navigation stopped does not count."""
        errors = []
        rest = []
        for e in self.events:
            p = e.get('params', {})
            if e['method'] == 'Runtime.exceptionThrown':
                d = p['exceptionDetails']
                errors.append((d.get('exception', {}).get('description') or d.get('text', ''))
                              + ' at ' + str(d.get('url', '')) + ':' + str(d.get('lineNumber')))
            elif e['method'] == 'Network.responseReceived' and p['response']['status'] >= 400:
                errors.append('%d %s' % (p['response']['status'], p['response']['url']))
            elif e['method'] == 'Network.loadingFailed' and not p.get('canceled') \
                    and p.get('errorText') != 'net::ERR_ABORTED':
                errors.append('%s: %s' % (p.get('errorText'), p.get('type')))
            else:
                rest.append(e)
        self.events = rest
        return errors


def base_of(server):
    scheme = 'https' if server.secure else 'http'
    return '%s://127.0.0.1:%d/' % (scheme, server.server_address[1])


def loaded(browser, url, timeout):
    """Waits until the page at url has fired its load event. A late load event of the page
    before must not pass for this one's, even when this page has already replaced it but not
    finished loading."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            browser.wait_event('Page.loadEventFired', deadline - time.monotonic())
        except Failure:
            raise Failure('%s not loaded in %d s; the page is at %s'
                          % (url, timeout, browser.evaluate('location.href')))
        if browser.evaluate(
                'location.href === %s && (performance.getEntriesByType('
                '"navigation")[0] || {}).loadEventEnd > 0' % json.dumps(url)):
            return


def run(server, steps, accepted_key=None, names=()):
    base = base_of(server)
    profile = tempfile.mkdtemp(prefix='orv-chromium-')
    browser = Browser(profile, accepted_key, names)
    failed = False
    seen_errors = []
    opened_at = time.monotonic()
    try:
        browser.start()
        for number, step in enumerate(steps, 1):
            name = step.get('name') or json.dumps(step, ensure_ascii=False)[:100]
            try:
                if 'open' in step:
                    browser.events = []
                    seen_errors = []
                    opened_at = time.monotonic()
                    url = step['open']
                    if not url.startswith(('http://', 'https://')):
                        url = base + url
                    browser.call('Page.navigate', {'url': url})
                    loaded(browser, step.get('at', url), step.get('timeout', PATIENCE))

                elif 'navigations' in step:
                    deadline = opened_at + step.get('seconds', 8)
                    while True:
                        try:
                            browser.events.append(browser._read(deadline))
                        except Failure:
                            if time.monotonic() >= deadline:
                                break
                            raise
                    shown = [e['params']['frame']['url'] for e in browser.events
                             if e['method'] == 'Page.frameNavigated'
                             and not e['params']['frame'].get('parentId')]
                    if len(shown) > step['navigations']:
                        raise Failure('%d documents shown: %s' % (len(shown), ' '.join(shown[:10])))
                elif 'viewport' in step:
                    width, height = step['viewport']
                    browser.call('Emulation.setDeviceMetricsOverride', {
                        'width': width, 'height': height, 'deviceScaleFactor': 1,
                        'mobile': width < 600})
                elif 'do' in step:
                    browser.evaluate(step['do'])
                elif 'init' in step:
                    browser.call('Page.addScriptToEvaluateOnNewDocument', {'source': step['init']})
                elif 'wait' in step:
                    deadline = time.monotonic() + step.get('timeout', PATIENCE)
                    while True:
                        try:
                            if browser.evaluate(step['wait'], timeout=5):
                                break
                        except Failure:
                            pass  # the page was changing
                        if time.monotonic() > deadline:
                            raise Failure('still false: ' + step['wait'])
                        time.sleep(0.1)
                elif 'eval' in step:
                    got = browser.evaluate(step['eval'])
                    if got != step.get('expect'):
                        raise Failure('got %s, expected %s' % (
                            json.dumps(got, ensure_ascii=False),
                            json.dumps(step.get('expect'), ensure_ascii=False)))
                elif 'until' in step:
                    deadline = time.monotonic() + step.get('timeout', PATIENCE)
                    while not os.path.exists(step['until']):
                        if time.monotonic() > deadline:
                            raise Failure('no file ' + step['until'])
                        time.sleep(0.1)
                elif 'intercept' in step:
                    browser.call('Fetch.enable', {'patterns': [
                        {'urlPattern': step['intercept'], 'requestStage': 'Request'}]})
                elif 'request' in step:
                    paused = browser.wait_event('Fetch.requestPaused', step.get('timeout', PATIENCE))
                    request = paused['params']['request']
                    body = request.get('postData', '')
                    if request.get('postDataEntries'):
                        body = b''.join(base64.b64decode(e.get('bytes', ''))
                                        for e in request['postDataEntries']).decode('utf-8')
                    with open(step['request'], 'w', encoding='utf-8') as f:
                        json.dump({'url': request['url'], 'method': request['method'],
                                   'body': body}, f, ensure_ascii=False)
                    browser.call('Fetch.fulfillRequest', {
                        'requestId': paused['params']['requestId'], 'responseCode': 200,
                        'responseHeaders': [{'name': 'Content-Type', 'value': 'text/html'}],
                        # With an icon of its own the page sends no icon request to a host
                        # that does not resolve.
                        'body': base64.b64encode(b'<!DOCTYPE html><title>ok</title>'
                                                 b'<link rel="icon" href="data:,">').decode()})
                    # The answer is shown before anything else happens, as with a real server:
                    # a page opened while the answer is still on its way races with it.
                    deadline = time.monotonic() + step.get('timeout', PATIENCE)
                    while True:
                        browser.wait_event('Page.loadEventFired', deadline - time.monotonic())
                        if browser.evaluate('location.href') == request['url']:
                            break
                elif 'screenshot' in step:
                    shot = browser.call('Page.captureScreenshot', {'format': 'png'})
                    with open(step['screenshot'], 'wb') as f:
                        f.write(base64.b64decode(shot['data']))
                elif 'noerrors' in step:
                    # Let pending events arrive before they are counted.
                    browser.evaluate('new Promise(r => setTimeout(r, 50))')
                    seen_errors += browser.script_errors()
                    if seen_errors:
                        raise Failure('; '.join(seen_errors))
                else:
                    raise Failure('unknown step')
                print('ok %d %s' % (number, name), flush=True)
            except Failure as e:
                print('FAIL %d %s: %s' % (number, name, e))
                failed = True
                break
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--steps', required=True)
    parser.add_argument('--timeout', type=int, default=120)
    parser.add_argument('--cgi')
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--plain', action='store_true')
    parser.add_argument('--names', default='')
    parser.add_argument('--redirect')
    parser.add_argument('--force-https', action='store_true')
    args = parser.parse_args()
    if not (os.path.isfile(CHROMIUM) and os.access(CHROMIUM, os.X_OK)):
        print('SKIP: %s is not installed' % CHROMIUM)
        return SKIP
    if bool(args.cert) != bool(args.key) or (args.cgi and '=' not in args.cgi) \
            or (args.plain and not args.cert) or (args.redirect and '=' not in args.redirect):
        print('bad usage')
        return 2
    accepted_key = None
    if args.cert:
        if not shutil.which('openssl'):
            print('SKIP: openssl is not installed')
            return SKIP
        accepted_key = public_key_pin(args.cert)
    cgi = None
    if args.cgi:
        prefix, folder = args.cgi.split('=', 1)
        cgi = (prefix, os.path.abspath(folder))
    if args.redirect:
        Served.redirect = tuple(h.strip().lower() for h in args.redirect.split('=', 1))
    Served.force_https = args.force_https
    server = serve(os.path.abspath(args.site), cgi, args.cert, args.key)
    servers = [server]
    if args.plain:
        servers.append(serve(os.path.abspath(args.site), cgi))
    names = []
    for name in filter(None, args.names.split(',')):
        for s in servers:
            names.append((name, 443 if s.secure else 80, s.server_address[1]))
    try:
        if args.steps == '-':
            print('serving ' + ' '.join(base_of(s) for s in servers), flush=True)
            steps = json.load(sys.stdin)
        else:
            with open(args.steps, encoding='utf-8') as f:
                steps = json.load(f)

        def too_long(*_):
            raise Failure('the run took longer than %d s' % args.timeout)

        signal.signal(signal.SIGALRM, too_long)
        signal.alarm(args.timeout)
        try:
            return run(server, steps, accepted_key, names)
        except Failure as e:
            print('FAIL: %s' % e)
            return 1
    finally:
        for s in servers:
            s.shutdown()
            s.server_close()


if __name__ == '__main__':
    sys.exit(main())
