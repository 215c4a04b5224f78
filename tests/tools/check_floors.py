#!/usr/bin/env python3
"""The floors of src/ and the circles between its files.

- No #include runs up a floor: a file includes only from its own floor or below.
- No circle of files that include each other.
- No circle of rooms that call each other: a room is a file of the windows' library with its
  header (src/ui, src/widgets, every frm* file), or a whole library of the logic. A call counts
  where the caller can see what it calls: the name of a function declared in a header the caller
  includes, directly or through other headers (private and protected members are the class's
  own), and where a call names its class or namespace, only there. A port (an interface of a lower floor that a window
  implements) is called where it is declared, so calls through it go down; so do calls through a
  function or a signal a lower room declares.
- Listed files stay within their size, and no function is longer than MAX_FUNCTION lines.

Function declarations come from universal-ctags. Prints what it finds; exits 1 on any fault.
Run with --calls ROOM to list what a room calls in other rooms, and why; with --files to count
calls between single files in the logic's libraries too.
"""
import json
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

# Lower floors first.
FLOORS = [
    ["platform"],
    ["store"],
    ["widgets"],
    ["generator", "editing", "images"],
    ["upload", "import"],
    ["ui"],
    ["main.cpp"],
]
FLOOR_OF = {room: i for i, rooms in enumerate(FLOORS) for room in rooms}

MAX_LINES = {"ui/frmMain.cpp": 1500}
MAX_FUNCTION = 150

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
# A call: its name, and the class or namespace it names, when it names one (Class::name, &Class::name).
CALL = re.compile(r"(?<![\w:])((?:\w+\s*::\s*)*)(~?[A-Za-z_]\w*)\s*\(")
MEMBER_POINTER = re.compile(r"&\s*((?:\w+\s*::\s*)+)([A-Za-z_]\w*)\b")
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S)
KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "catch", "static_cast",
    "dynamic_cast", "const_cast", "reinterpret_cast", "noexcept", "throw", "new", "delete", "operator",
    "defined", "requires", "co_await", "co_return", "co_yield", "typeid", "static_assert",
}


def strip(text):
    """Comments and literals blanked, line breaks kept (so line numbers still hold)."""
    return TOKEN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def floor_of(rel):
    return FLOOR_OF.get(rel.split("/")[0])


def is_window_side(rel):
    """The windows' library: src/ui, src/widgets and every frm* file."""
    return rel.split("/")[0] in ("ui", "widgets") or os.path.basename(rel).startswith("frm")


def room_of(rel):
    """What calls are counted between: each file of the windows' library with its header (a window
    and the parts it is made of), and each library of the logic as a whole (its files are built,
    linked and tested together, and may lean on each other)."""
    if is_window_side(rel) or "/" not in rel:
        return os.path.splitext(rel)[0]
    parts = rel.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def file_room(rel):
    return os.path.splitext(rel)[0]


def read_sources(src):
    files = {}
    for base, _, names in os.walk(src):
        for n in names:
            if n.endswith((".h", ".cpp")):
                rel = os.path.relpath(os.path.join(base, n), src).replace(os.sep, "/")
                with open(os.path.join(base, n), encoding="utf-8", errors="replace") as f:
                    files[rel] = f.read()
    return files


def tags(src, rels):
    """ctags' functions (declared or defined) and types, by file."""
    ctags = shutil.which("ctags-universal") or shutil.which("ctags")
    if not ctags:
        sys.exit("check_floors: universal-ctags is missing (scripts/install-deps installs it)")
    out = subprocess.run(
        [ctags, "--output-format=json", "--languages=C++", "--language-force=C++",
         "--kinds-C++=+p-v-l-m-e-z-h-D", "--fields=+neKa", "-f", "-", *sorted(rels)],
        cwd=src, capture_output=True, text=True, check=True).stdout
    found = defaultdict(list)
    for line in out.splitlines():
        try:
            t = json.loads(line)
        except ValueError:
            continue
        if t.get("_type") == "tag":
            found[t["path"].replace(os.sep, "/")].append(t)
    return found


def tarjan(nodes, edges):
    index, low, stack, on, comps = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                comps.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return comps


def analyse(root, by_file=False):
    src = os.path.join(root, "src")
    files = read_sources(src)
    stripped = {rel: strip(text) for rel, text in files.items()}
    faults = []

    # Includes, file by file.
    includes = defaultdict(set)
    for rel, text in files.items():
        for inc in INCLUDE.findall(strip_comments_only(text)):
            if inc not in files:
                continue
            a, b = floor_of(rel), floor_of(inc)
            if a is None or b is None:
                faults.append(f"{rel if a is None else inc}: in no floor")
                continue
            if b > a:
                faults.append(f"{rel} includes {inc}, a floor up")
            includes[rel].add(inc)
    for comp in tarjan(files, includes):
        faults.append(f"circle of {len(comp)} files by includes: " + ", ".join(comp))

    # What each header declares that other rooms may call: its functions (not the private or
    # protected members) and types, each with the class or namespace it belongs to.
    declared = defaultdict(lambda: defaultdict(set))  # header -> name -> scopes
    found = tags(src, files)
    for rel, ts in found.items():
        for t in ts:
            kind = t.get("kind")
            scope = t.get("scope", "")
            # A deleted function is there to be refused, never called.
            deleted = re.search(r"=\s*delete\s*;", t.get("pattern", "")) is not None
            if (rel.endswith(".h") and kind in ("prototype", "function", "class", "struct")
                    and t.get("access") not in ("private", "protected") and not deleted):
                scopes = declared[rel][t["name"]]
                scopes.add(scope.split("::")[-1])
                if kind in ("class", "struct"):
                    scopes.add(t["name"])  # Class::Class
            if kind == "function" and "end" in t:
                length = t["end"] - t["line"] + 1
                name = f"{scope}::{t['name']}" if scope else t["name"]
                if length > MAX_FUNCTION:
                    faults.append(f"{rel}:{t['line']}: {name} has {length} lines, "
                                  f"more than {MAX_FUNCTION}")

    # What each file sees: its own includes and theirs.
    seen_cache = {}

    def seen(rel):
        if rel not in seen_cache:
            out, todo = set(), [rel]
            while todo:
                f = todo.pop()
                for inc in includes.get(f, ()):
                    if inc not in out:
                        out.add(inc)
                        todo.append(inc)
            seen_cache[rel] = out
        return seen_cache[rel]

    # Calls, room by room: a name called that a header in sight declares; a call that names its
    # class or namespace (Class::name, &Class::name) only where that class or namespace declares it.
    calls = defaultdict(lambda: defaultdict(set))  # room -> room -> names
    room = file_room if by_file else room_of
    for rel, text in stripped.items():
        called = defaultdict(set)  # name -> qualifiers ("" for none)
        for qualifier, name in CALL.findall(text) + MEMBER_POINTER.findall(text):
            if name not in KEYWORDS:
                called[name].add(re.sub(r"\s", "", qualifier).rstrip(":").split("::")[-1])
        here = room(rel)
        for header in seen(rel):
            there = room(header)
            if there == here:
                continue
            for name, scopes in declared.get(header, {}).items():
                qualifiers = called.get(name)
                if qualifiers and ("" in qualifiers or qualifiers & scopes):
                    calls[here][there].add(name)
    rooms = {room(r) for r in files}
    for comp in tarjan(rooms, calls):
        inside = set(comp)
        links = [f"{a} -> {b} ({', '.join(sorted(calls[a][b])[:6])})"
                 for a in comp for b in sorted(calls[a]) if b in inside]
        faults.append(f"circle of {len(comp)} rooms by calls: " + "; ".join(links))

    for rel, most in MAX_LINES.items():
        lines = files.get(rel, "").count("\n")
        if lines > most:
            faults.append(f"{rel} has {lines} lines, more than {most}")
    return files, calls, faults


def strip_comments_only(text):
    return re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)),
                  re.sub(r"//[^\n]*", "", text), flags=re.S)


def main(argv):
    args = list(argv)
    show = None
    by_file = "--files" in args
    if by_file:
        args.remove("--files")
    if "--calls" in args:
        i = args.index("--calls")
        show = args[i + 1]
        del args[i:i + 2]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    files, calls, faults = analyse(root, by_file)
    if show:
        for there, names in sorted(calls.get(show, {}).items()):
            print(f"{show} -> {there}: {', '.join(sorted(names))}")
        return 0
    for f in faults:
        print(f)
    print(f"{len(files)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
