#!/usr/bin/env python3
"""Fails on a co_await expression that holds a lambda with by-value captures or a braced
temporary (`Type{...}`): GCC 12 destroys such temporaries twice when the coroutine resumes,
which corrupts the heap. Give them a name before the co_await instead."""
import os
import re
import sys

LAMBDA = re.compile(r'\[([^\[\]]*)\]\s*(\([^()]*\))?\s*(mutable\s*)?(->[^{;]*)?\{')
BRACED = re.compile(r'\b[A-Za-z_][\w:]*(<[^<>;]*>)?\{')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def blank(m):
    return re.sub(r'[^\n]', ' ', m.group(0))


def awaited_expressions(text):
    for m in re.finditer(r'\bco_await\b', text):
        depth, j = 0, m.end()
        while j < len(text):
            c = text[j]
            if c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
                if depth < 0:
                    break
            elif c == ';' and depth == 0:
                break
            j += 1
        yield m.start(), text[m.end():j]


def problems(text):
    text = STRING.sub(blank, COMMENT.sub(blank, text))
    for start, expr in awaited_expressions(text):
        line = text.count('\n', 0, start) + 1
        for lm in LAMBDA.finditer(expr):
            captures = [c.strip() for c in lm.group(1).split(',') if c.strip()]
            held = [c for c in captures if c not in ('this', '&') and not c.startswith('&')]
            if held:
                yield line, 'a lambda capturing ' + ', '.join(held) + ' by value'
        for bm in BRACED.finditer(expr):
            name = bm.group(0)[:-1]
            if name in ('return', 'else', 'do', 'try', 'mutable') or name.startswith('->'):
                continue
            yield line, 'a braced temporary ' + name + '{…}'


def main(root):
    found = 0
    for folder in ('app', 'platform', 'plugin', 'runner', 'devserver', 'bench', 'fuzz'):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding='utf-8', errors='replace') as fh:
                    text = fh.read()
                for line, what in problems(text):
                    print(f'{os.path.relpath(path, root)}:{line}: co_await over {what}; name it first')
                    found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
