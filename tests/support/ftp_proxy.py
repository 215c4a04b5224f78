#!/usr/bin/python3
# An FTP proxy on 127.0.0.1 between a client and a server, for tests and benchmarks: it relays
# the control connection and, by rewriting the passive replies (227, 229), every data connection,
# and on the way does what a line, a router or a firewall does to them:
#   --delay MS        every command reaches the server MS later (a round trip of MS)
#   --reset-on TEXT   the control connection is reset (RST, both sides) at the first command
#                     starting with TEXT, instead of passing it
#   --file NAME       the data modes below apply to the STOR of NAME only (default: every STOR)
# A name under the upload's temporary form ("orvtmp-" and 16 hex digits before it) counts as the
# name itself for both.
#   --cut-after N     after N bytes of the file the data connection is closed cleanly (FIN) both
#                     ways, the rest discarded, as a router dropping a connection does
#   --stall-after N   after N bytes nothing more is read: the data stands still
#   --throttle BPS    the data is read at BPS bytes a second through a small receive window, so
#                     the client's send queue holds what the line has not taken
# With --packets it reads nothing of what it passes (FTP over TLS too): every piece, either way,
# on the control connection and on the data connections, goes half of --delay later, and the end
# of a connection with it, as over a line of that round trip. The server listens on --target-host
# (another loopback address) with its passive ports in --data-ports LOW-HIGH; the proxy listens on
# the same ports of 127.0.0.1, where the client goes (to the control connection's address,
# whatever the passive reply names). A data connection is taken at once and the server's end made
# half a round trip later: its own handshake costs the client nothing, as with the other mode.
# --port N listens on N (default: a free port): the same account for one proxy after another.
# Prints "PORT <n>" once listening; runs until killed.
import argparse
import queue
import socket
import struct
import sys
import threading
import time
import re

p = argparse.ArgumentParser()
p.add_argument('--target-port', type=int, required=True)
p.add_argument('--delay', type=float, default=0)
p.add_argument('--reset-on', default=None)
p.add_argument('--file', default=None)
p.add_argument('--cut-after', type=int, default=-1)
p.add_argument('--stall-after', type=int, default=-1)
p.add_argument('--throttle', type=int, default=0)
p.add_argument('--packets', action='store_true')
p.add_argument('--target-host', default='127.0.0.1')
p.add_argument('--data-ports', default=None)
p.add_argument('--port', type=int, default=0)
args = p.parse_args()


def untemporary(command):
    """The command with a temporary name as the name it stands for."""
    return re.sub(r'^(\S+ )orvtmp-[0-9a-f]{16}-', r'\1', command)

HOST = '127.0.0.1'
SMALL_WINDOW = 16 * 1024


def listener(small_window=False, port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if small_window:  # set before listen, so the window is small from the handshake on
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL_WINDOW)
    s.bind((HOST, port))
    s.listen(8)
    return s


def nodelay(s):
    # each piece goes at once: the delays are the proxy's own, not the system's
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def reset(s):
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        # wakes a thread reading it, which holds the socket: the RST goes once it lets go
        s.shutdown(socket.SHUT_RD)
    except OSError:
        pass
    s.close()


def half_close(s):
    try:
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass


class Session:
    def __init__(self, client):
        self.client = nodelay(client)
        self.server = nodelay(socket.create_connection((args.target_host, args.target_port)))
        self.transfers = []  # STOR/LIST/RETR lines passed, in order
        self.data_count = 0  # data connections accepted
        self.cond = threading.Condition()
        self.dead = False
        threading.Thread(target=self.upstream, daemon=True).start()
        threading.Thread(target=self.downstream, daemon=True).start()

    def kill(self):
        self.dead = True
        reset(self.client)
        reset(self.server)

    # client -> server, line by line: each line is read at once and sent when its time has come
    # (its arrival and the delay), so lines sent together arrive together, as over a distant line
    def upstream(self):
        lines = queue.Queue()
        threading.Thread(target=self.send_up, args=(lines,), daemon=True).start()
        buf = b''
        try:
            while not self.dead:
                chunk = self.client.recv(65536)
                if not chunk:
                    break
                due = time.monotonic() + args.delay / 1000.0
                buf += chunk
                while b'\n' in buf:
                    line, buf = buf.split(b'\n', 1)
                    lines.put((due, line + b'\n'))
        except OSError:
            pass
        lines.put((0, None))

    def send_up(self, lines):
        try:
            while not self.dead:
                due, line = lines.get()
                if line is None:
                    half_close(self.server)
                    return
                text = line.decode('utf-8', 'replace').strip()
                if args.reset_on and untemporary(text).startswith(args.reset_on):
                    self.kill()
                    return
                verb = text.split(' ')[0].upper()
                if verb in ('STOR', 'LIST', 'RETR', 'NLST', 'APPE'):
                    with self.cond:
                        self.transfers.append(text)
                        self.cond.notify_all()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                self.server.sendall(line)
        except OSError:
            pass

    # server -> client, the passive replies rewritten to a relay of the proxy's
    def downstream(self):
        buf = b''
        try:
            while not self.dead:
                chunk = self.server.recv(65536)
                if not chunk:
                    half_close(self.client)
                    return
                buf += chunk
                out = b''
                while b'\n' in buf:
                    line, buf = buf.split(b'\n', 1)
                    out += self.rewrite(line + b'\n')
                self.client.sendall(out)
        except OSError:
            pass

    def rewrite(self, line):
        text = line.decode('utf-8', 'replace')
        m = re.match(r'227 .*?(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)', text)
        if m:
            port = self.relay(int(m.group(5)) * 256 + int(m.group(6)))
            return ('227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n' % (port >> 8, port & 255)).encode()
        m = re.match(r'229 .*\(\|\|\|(\d+)\|\)', text)
        if m:
            port = self.relay(int(m.group(1)))
            return ('229 Entering extended passive mode (|||%d|).\r\n' % port).encode()
        return line

    def relay(self, server_port):
        index = self.data_count
        self.data_count += 1
        lst = listener(small_window=args.throttle > 0)

        def run():
            try:
                lst.settimeout(60)
                c, _ = lst.accept()
            except OSError:
                return
            finally:
                lst.close()
            s = nodelay(socket.create_connection((args.target_host, server_port)))
            nodelay(c)
            threading.Thread(target=pump_down, args=(s, c), daemon=True).start()
            DataUp(self, index, c, s).run()

        threading.Thread(target=run, daemon=True).start()
        return lst.getsockname()[1]

    # the command the data connection of that index serves, once it has passed
    def transfer(self, index):
        with self.cond:
            while len(self.transfers) <= index and not self.dead:
                self.cond.wait(1)
            return self.transfers[index] if index < len(self.transfers) else ''


def pump_down(s, c):
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            c.sendall(chunk)
    except OSError:
        pass
    half_close(c)


class DataUp:
    def __init__(self, session, index, c, s):
        self.session, self.index, self.c, self.s = session, index, c, s

    def run(self):
        c, s = self.c, self.s
        passed = 0
        modes = None
        try:
            while True:
                size = 4096 if args.throttle else 65536
                chunk = c.recv(size)
                if not chunk:
                    half_close(s)
                    return
                if modes is None:
                    command = self.session.transfer(self.index)
                    target = command.startswith('STOR ') and (args.file is None or untemporary(command)[5:] == args.file)
                    modes = target
                if modes and args.cut_after >= 0 and passed + len(chunk) >= args.cut_after:
                    s.sendall(chunk[:args.cut_after - passed])
                    # FIN both ways; what the client still sends is taken and dropped
                    half_close(s)
                    half_close(c)
                    while c.recv(65536):
                        pass
                    s.close()
                    c.close()
                    return
                if modes and args.stall_after >= 0 and passed + len(chunk) >= args.stall_after:
                    s.sendall(chunk[:args.stall_after - passed])
                    while True:  # reads nothing more; ends with the process
                        time.sleep(3600)
                s.sendall(chunk)
                passed += len(chunk)
                if modes and args.throttle:
                    time.sleep(len(chunk) / float(args.throttle))
        except OSError:
            pass


# --packets: one connection passed on unread, each way through a delay line of half the round trip
class DelayedPair:
    def __init__(self, client, port):
        self.client = nodelay(client)
        self.port = port
        self.half = args.delay / 2000.0
        self.server = None
        self.connected = threading.Event()
        self.ends = 0
        self.lock = threading.Lock()
        up = queue.Queue()
        threading.Thread(target=self.read, args=(self.client, up), daemon=True).start()
        threading.Thread(target=self.connect_and_send_up, args=(up,), daemon=True).start()

    def connect_and_send_up(self, up):
        time.sleep(self.half)  # the handshake's way to the server
        try:
            self.server = nodelay(socket.create_connection((args.target_host, self.port)))
        except OSError:
            reset(self.client)
            return
        self.connected.set()
        down = queue.Queue()
        threading.Thread(target=self.read, args=(self.server, down), daemon=True).start()
        threading.Thread(target=self.send, args=(down, self.client), daemon=True).start()
        self.send(up, self.server)

    # every piece read is stamped with its arrival at once, so pieces sent together stay together
    def read(self, s, line):
        try:
            while True:
                chunk = s.recv(65536)
                line.put((time.monotonic() + self.half, chunk or None))
                if not chunk:
                    return
        except OSError:
            line.put((time.monotonic() + self.half, None))

    def send(self, line, s):
        try:
            while True:
                due, chunk = line.get()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                if chunk is None:
                    half_close(s)
                    break
                s.sendall(chunk)
        except OSError:
            pass
        with self.lock:  # both ways ended: the sockets go
            self.ends += 1
            if self.ends == 2:
                self.client.close()
                self.server.close()


def serve_packets(lst, port):
    while True:
        c, _ = lst.accept()
        DelayedPair(c, port)


def main():
    if args.packets:
        low, high = (int(x) for x in (args.data_ports or '0-0').split('-'))
        data = [listener(port=p) for p in range(low, high + 1)] if low else []
        lst = listener(port=args.port)
        for d in data:
            threading.Thread(target=serve_packets, args=(d, d.getsockname()[1]), daemon=True).start()
        print('PORT %d' % lst.getsockname()[1], flush=True)
        serve_packets(lst, args.target_port)
    lst = listener(port=args.port)
    print('PORT %d' % lst.getsockname()[1], flush=True)
    while True:
        c, _ = lst.accept()
        try:
            Session(c)
        except OSError:
            reset(c)


main()
