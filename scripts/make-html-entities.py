#!/usr/bin/python3
"""Writes src/generator/HtmlEntities.cpp: the named character references of HTML as browsers
read them (the WHATWG list, legacy names without ";" included), from Python's own copy of that
list (html.entities.html5). Run: python3 scripts/make-html-entities.py
"""
import html.entities
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'src', 'generator', 'HtmlEntities.cpp')


def main():
    names = sorted(html.entities.html5, key=lambda n: n.encode('ascii'))
    lines = [
        '// Made by scripts/make-html-entities.py from the WHATWG list of named character references;',
        '// do not edit.',
        '#include "generator/HtmlEntities.h"',
        '',
        'namespace orv::generator {',
        '',
        'const HtmlEntity kHtmlEntities[] = {',
    ]
    for name in names:
        chars = [ord(c) for c in html.entities.html5[name]]
        assert 1 <= len(chars) <= 2
        second = chars[1] if len(chars) > 1 else 0
        lines.append('    {"%s", 0x%X, 0x%X},' % (name, chars[0], second))
    lines += [
        '};',
        'const size_t kHtmlEntityCount = sizeof(kHtmlEntities) / sizeof(kHtmlEntities[0]);',
        '',
        '} // namespace orv::generator',
        '',
    ]
    with open(OUT, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()
