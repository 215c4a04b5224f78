#!/usr/bin/python3
"""Drives headless Firefox ESR through a built site, as browser.py drives Chromium, for the
checks whose outcome hangs on what the browser keeps (cookies, storage) and may differ between
the two.

Usage: firefox.py --site FOLDER --cert CERT.pem --key KEY.pem --steps - [--names NAME,...]
                  [--timeout SECONDS]

The site is served over HTTPS with that certificate and over plain HTTP, each on a free port of
127.0.0.1; the first line written is "serving HTTPS-URL PLAIN-URL", then the steps are read from
the standard input (so that a site can be built for the address first). With --names, Firefox
resolves those host names to 127.0.0.1 (the ports stay those of the two servers) and nothing
else leaves the machine. Firefox is spoken to over Marionette (a local TCP port) with Python's
own library; it accepts the served certificate.

Steps, as in browser.py: {"open": URL, "at": ADDRESS}, {"do": js}, {"wait": js, "timeout": s},
{"eval": js, "expect": value}, {"screenshot": FILE}; each may carry "name". Exit code: 0 all
passed, 1 a step failed, 77 Firefox ESR is not installed, 2 bad usage.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402  (its servers and its patience)

FIREFOX = '/usr/bin/firefox-esr'
SKIP = 77
Failure = browser.Failure
PATIENCE = browser.PATIENCE


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Firefox:
    def __init__(self, profile, names):
        self.port = free_port()
        prefs = {
            'marionette.port': self.port,
            'network.dns.localDomains': ','.join(names),
            # A plain address is loaded as given, never tried over HTTPS first.
            'dom.security.https_first': False, 'dom.security.https_first_schemeless': False,
            'network.proxy.type': 0, 'app.update.enabled': False,
            'browser.shell.checkDefaultBrowser': False,
            'datareporting.policy.dataSubmissionEnabled': False,
            'toolkit.telemetry.reportingpolicy.firstRun': False,
            'network.captive-portal-service.enabled': False, 'network.connectivity-service.enabled': False,
        }
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            for key, value in prefs.items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(key), json.dumps(value)))
        env = dict(os.environ, HOME=profile, MOZ_HEADLESS='1')
        self.proc = subprocess.Popen([FIREFOX, '--headless', '--marionette', '--no-remote', '-profile', profile],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        deadline = time.monotonic() + PATIENCE
        while True:
            try:
                self.sock = socket.create_connection(('127.0.0.1', self.port), timeout=PATIENCE)
                break
            except OSError:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise Failure('Firefox does not start')
                time.sleep(0.2)
        self.inp = self.sock.makefile('rb')
        self.next_id = 0
        self._read()  # its greeting

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.proc.wait()

    def _read(self):
        size = b''
        while not size.endswith(b':'):
            c = self.inp.read(1)
            if not c:
                raise Failure('Firefox closed its connection')
            size += c
        return json.loads(self.inp.read(int(size[:-1])))

    def call(self, name, params=None):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, params or {}]).encode()
        self.sock.sendall(str(len(body)).encode() + b':' + body)
        while True:
            answer = self._read()
            if answer[0] == 1 and answer[1] == self.next_id:
                if answer[2]:
                    raise Failure('%s: %s' % (name, answer[2].get('error')))
                return answer[3]

    def evaluate(self, expression):
        try:
            return self.call('WebDriver:ExecuteScript', {
                'script': 'return (' + expression + ');', 'args': []}).get('value')
        except Failure as e:
            raise Failure('script error: %s' % e)


def run(firefox, steps):
    failed = False
    for number, step in enumerate(steps, 1):
        name = step.get('name') or json.dumps(step, ensure_ascii=False)[:100]
        try:
            if 'open' in step:
                try:
                    firefox.call('WebDriver:Navigate', {'url': step['open']})
                except Failure:
                    pass  # a page that sends the browser on: where it ends is waited for below
                at = step.get('at', step['open'])
                deadline = time.monotonic() + step.get('timeout', PATIENCE)
                while True:
                    try:
                        if firefox.evaluate(
                                'location.href === %s && (performance.getEntriesByType("navigation")[0] '
                                '|| {}).loadEventEnd > 0' % json.dumps(at)):
                            break
                    except Failure:
                        pass  # the page was changing
                    if time.monotonic() > deadline:
                        raise Failure('%s not loaded; the page is at %s'
                                      % (at, firefox.evaluate('location.href')))
                    time.sleep(0.1)
            elif 'do' in step:
                firefox.evaluate('(() => { ' + step['do'] + '; return null; })()')
            elif 'wait' in step:
                deadline = time.monotonic() + step.get('timeout', PATIENCE)
                while True:
                    try:
                        if firefox.evaluate(step['wait']):
                            break
                    except Failure:
                        pass
                    if time.monotonic() > deadline:
                        raise Failure('still false: ' + step['wait'])
                    time.sleep(0.1)
            elif 'eval' in step:
                got = firefox.evaluate(step['eval'])
                if got != step.get('expect'):
                    raise Failure('got %s, expected %s' % (json.dumps(got, ensure_ascii=False),
                                                           json.dumps(step.get('expect'), ensure_ascii=False)))
            elif 'screenshot' in step:
                shot = firefox.call('WebDriver:TakeScreenshot', {'full': False})['value']
                with open(step['screenshot'], 'wb') as f:
                    f.write(base64.b64decode(shot))
            else:
                raise Failure('unknown step')
            print('ok %d %s' % (number, name), flush=True)
        except Failure as e:
            print('FAIL %d %s: %s' % (number, name, e), flush=True)
            failed = True
            break
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--steps', required=True)
    parser.add_argument('--names', default='')
    parser.add_argument('--timeout', type=int, default=300)
    args = parser.parse_args()
    if not (os.path.isfile(FIREFOX) and os.access(FIREFOX, os.X_OK)):
        print('SKIP: %s is not installed' % FIREFOX)
        return SKIP
    if args.steps != '-':
        print('bad usage')
        return 2
    servers = [browser.serve(os.path.abspath(args.site), None, args.cert, args.key),
               browser.serve(os.path.abspath(args.site))]
    profile = tempfile.mkdtemp(prefix='orv-firefox-')
    firefox = None
    try:
        print('serving ' + ' '.join(browser.base_of(s) for s in servers), flush=True)
        steps = json.load(sys.stdin)

        def too_long(*_):
            raise Failure('the run took longer than %d s' % args.timeout)

        signal.signal(signal.SIGALRM, too_long)
        signal.alarm(args.timeout)
        try:
            firefox = Firefox(profile, [n for n in args.names.split(',') if n])
            session = firefox.call('WebDriver:NewSession', {
                'capabilities': {'alwaysMatch': {'acceptInsecureCerts': True}}, 'acceptInsecureCerts': True})
            if not session.get('capabilities', {}).get('acceptInsecureCerts'):
                raise Failure('Firefox does not accept the served certificate')
            return run(firefox, steps)
        except Failure as e:
            print('FAIL: %s' % e)
            return 1
    finally:
        if firefox:
            firefox.close()
        shutil.rmtree(profile, ignore_errors=True)
        for s in servers:
            s.shutdown()
            s.server_close()


if __name__ == '__main__':
    sys.exit(main())
