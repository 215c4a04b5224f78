#!/usr/bin/env python3
"""The floors check on small trees: what it must find, and what it must let pass."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_floors  # noqa: E402

LONG_BODY = "".join(f"    x += {i};\n" for i in range(check_floors.MAX_FUNCTION))

# name, files, what a fault must say (None: no fault)
CASES = [
    ("include down", {
        "store/Port.h": "#pragma once\nvoid f();\n",
        "ui/W.cpp": '#include "store/Port.h"\nvoid g() { f(); }\n',
    }, None),
    ("include up", {
        "ui/W.h": "#pragma once\nvoid f();\n",
        "store/S.cpp": '#include "ui/W.h"\n',
    }, "store/S.cpp includes ui/W.h, a floor up"),
    ("files that include each other", {
        "ui/A.h": '#pragma once\n#include "ui/B.h"\n',
        "ui/B.h": '#pragma once\n#include "ui/A.h"\n',
    }, "circle of 2 files by includes"),
    ("a window and its part that call each other", {
        "ui/W.h": "#pragma once\nclass W { public: void refresh(); };\n",
        "ui/W.cpp": '#include "ui/W.h"\n#include "ui/Part.h"\nvoid W::refresh() { Part().tell(); }\n',
        "ui/Part.h": "#pragma once\nclass Part { public: void tell(); };\n",
        "ui/Part.cpp": '#include "ui/Part.h"\n#include "ui/W.h"\nvoid Part::tell() { W* w = nullptr; w->refresh(); }\n',
    }, "circle of 2 rooms by calls: ui/Part -> ui/W (refresh); ui/W -> ui/Part"),
    ("the part talks to the window through a port of a lower floor", {
        "store/Port.h": "#pragma once\nclass Port { public: virtual void refresh() = 0; };\nPort& port();\n",
        "ui/W.h": '#pragma once\n#include "store/Port.h"\nclass W : public Port { public: void refresh() override; };\n',
        "ui/W.cpp": '#include "ui/W.h"\n#include "ui/Part.h"\nvoid W::refresh() { Part().tell(); }\n',
        "ui/Part.h": "#pragma once\nclass Part { public: void tell(); };\n",
        "ui/Part.cpp": '#include "ui/Part.h"\n#include "store/Port.h"\nvoid Part::tell() { port().refresh(); }\n',
    }, None),
    ("a private member of the same name is no call", {
        "ui/W.h": "#pragma once\nclass W { public: void open(); private: void show(int); };\n",
        "ui/W.cpp": '#include "ui/W.h"\n#include "ui/Part.h"\nvoid W::open() { Part().tell(); }\n',
        "ui/Part.h": "#pragma once\nclass Part { public: void tell(); };\n",
        "ui/Part.cpp": '#include "ui/Part.h"\n#include "ui/W.h"\nstruct Q { void show(); };\n'
                       "void Part::tell() { Q q; q.show(); }\n",
    }, None),
    ("a deleted function of the same name is no call", {
        "ui/W.h": "#pragma once\nclass W { public: void open(); void show() = delete; };\n",
        "ui/W.cpp": '#include "ui/W.h"\n#include "ui/Part.h"\nvoid W::open() { Part().tell(); }\n',
        "ui/Part.h": "#pragma once\nclass Part { public: void tell(); };\n",
        "ui/Part.cpp": '#include "ui/Part.h"\n#include "ui/W.h"\nstruct Q { void show(); };\n'
                       "void Part::tell() { Q q; q.show(); }\n",
    }, None),
    ("a call naming another class is no call of the window", {
        "ui/W.h": "#pragma once\nclass W { public: void open(); };\n",
        "ui/W.cpp": '#include "ui/W.h"\n#include "ui/Part.h"\nvoid W::open() { Part().tell(); }\n',
        "ui/Part.h": "#pragma once\nclass Part { public: void tell(); };\n",
        "ui/Part.cpp": '#include "ui/Part.h"\n#include "ui/W.h"\nvoid Part::tell() { QFile::open(); }\n',
    }, None),
    ("the files of one library may call each other", {
        "images/A.h": "#pragma once\nvoid a();\n",
        "images/A.cpp": '#include "images/A.h"\n#include "images/B.h"\nvoid a() { b(); }\n',
        "images/B.h": "#pragma once\nvoid b();\n",
        "images/B.cpp": '#include "images/B.h"\n#include "images/A.h"\nvoid b() { a(); }\n',
    }, None),
    ("a function too long", {
        "ui/W.cpp": "void f()\n{\n    int x = 0;\n" + LONG_BODY + "}\n",
    }, f"f has {check_floors.MAX_FUNCTION + 4} lines"),
    ("a function just within bounds", {
        "ui/W.cpp": "void f()\n{\n" + LONG_BODY[:-len("    x += 0;\n") * 4] + "}\n",
    }, None),
]


class FloorsCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, tree, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for rel, text in tree.items():
                    path = os.path.join(root, "src", rel)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                _, _, faults = check_floors.analyse(root)
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(fault in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
