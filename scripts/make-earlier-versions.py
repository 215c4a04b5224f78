#!/usr/bin/python3
"""Writes data/earlier-versions.sha256: the SHA-256 digest of every version that each shipped file
(data/, but for new/ and demo/, which the program makes its own data from) ever had in the
repository's history. At every start the program replaces a file of its program folder whose
content is one of these by the shipped one, and keeps a file the user changed. Run it again,
from anywhere in the repository, after every commit that changes a shipped file:
    python3 scripts/make-earlier-versions.py
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..'))
TABLE = 'earlier-versions.sha256'
NOT_SHIPPED = ('new/', 'demo/')


def git(*args, data=None):
    return subprocess.run(['git', '-C', ROOT, *args], input=data, capture_output=True,
                          check=True).stdout


def shipped_paths():
    """The shipped files as the tree holds them now, relative to data/."""
    paths = set()
    for line in git('ls-files', '-z', '--', 'data').split(b'\0'):
        path = line.decode('utf-8')[len('data/'):]
        if path and path != TABLE and not path.startswith(NOT_SHIPPED):
            paths.add(path)
    return paths


def blobs_in_history(paths):
    """(path, blob id) of every version each path had in the commits reachable from HEAD."""
    found = set()
    # -m: the versions a merge brought in count too; no renames, so each side keeps its path.
    out = git('log', '-m', '--raw', '-z', '--no-renames', '--no-abbrev', '--format=', 'HEAD',
              '--', 'data')
    fields = out.split(b'\0')
    i = 0
    while i < len(fields):
        head = fields[i].lstrip(b'\n')
        if not head.startswith(b':'):
            i += 1
            continue
        # ":100644 100644 <old> <new> M" then the path
        parts = head[1:].split(b' ')
        path = fields[i + 1].decode('utf-8')[len('data/'):]
        i += 2
        if path not in paths:
            continue
        for blob in (parts[2], parts[3]):
            if blob.strip(b'0'):
                found.add((path, blob.decode('ascii')))
    return found


def digests(blobs):
    ids = sorted({blob for _, blob in blobs})
    out = git('cat-file', '--batch', data=''.join(b + '\n' for b in ids).encode('ascii'))
    by_blob = {}
    at = 0
    for blob in ids:
        header_end = out.index(b'\n', at)
        size = int(out[at:header_end].split(b' ')[2])
        content = out[header_end + 1:header_end + 1 + size]
        by_blob[blob] = hashlib.sha256(content).hexdigest()
        at = header_end + 1 + size + 1
    return by_blob


def main():
    paths = shipped_paths()
    blobs = blobs_in_history(paths)
    by_blob = digests(blobs)
    lines = sorted({(path, by_blob[blob]) for path, blob in blobs})
    with open(os.path.join(ROOT, 'data', TABLE), 'w', encoding='utf-8', newline='\n') as out:
        out.write('# Made by scripts/make-earlier-versions.py from the repository\'s history; do not edit.\n')
        for path, digest in lines:
            out.write(f'{digest}  {path}\n')
    print(f'{len(lines)} versions of {len({p for p, _ in lines})} shipped files', file=sys.stderr)


if __name__ == '__main__':
    main()
