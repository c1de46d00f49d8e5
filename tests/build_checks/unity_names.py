#!/usr/bin/env python3
"""Each layer of the core library is compiled in batches (unity builds): the sources of a batch
share one translation unit, so a file-local function (in an anonymous namespace or static) of one
source overloads or redefines the one of the same name in another source of the batch, and a call
may silently reach the other source's function. Batches change as files are added, so the file-local
functions of every layer must have names of their own across the layer.

    unity_names.py <src/kestrum> [folder compiled one source at a time, relative to it]...
"""
import collections
import os
import re
import sys

DEFINITION = re.compile(r'^(?:static\s+)?(?:inline\s+)?(?:constexpr\s+)?(?:template\s*<[^>]*>\s*)?'
                        r'[\w:<>,*&\s]+?[\s*&](\w+)\s*\([^;]*$')


def local_functions(path):
    """Names of the functions a source defines at file scope in an anonymous namespace or static."""
    names = set()
    anonymous = False
    with open(path, errors='replace') as f:
        for line in f:
            if line.startswith('namespace {'):
                anonymous = True
                continue
            if anonymous and line.startswith('} // namespace'):
                anonymous = False
                continue
            if not (anonymous or line.startswith('static ')) or line[:1] in ' \t}#/':
                continue
            m = DEFINITION.match(line.rstrip('\n'))
            if m and m.group(1) not in ('if', 'for', 'while', 'switch', 'return', 'operator'):
                names.add(m.group(1))
    return names


def main():
    root = sys.argv[1]
    alone = [os.path.join(root, a) + os.sep for a in sys.argv[2:]]
    clashes = 0
    for layer in sorted(os.listdir(root)):
        where = collections.defaultdict(list)
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if not name.endswith('.cpp') or any(path.startswith(a) for a in alone):
                    continue
                for function in local_functions(path):
                    where[function].append(os.path.relpath(path, root))
        for function, paths in sorted(where.items()):
            if len(paths) > 1:
                clashes += 1
                print(f'{layer}: the file-local function {function} is defined in ' + ', '.join(paths))
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
