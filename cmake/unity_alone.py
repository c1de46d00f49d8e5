#!/usr/bin/env python3
"""How the sources of a target are put into unity batches.

A unity batch is one translation unit: what a source declares at file scope is seen by the sources
after it. A file-local function of one source then overloads or redefines one of the same name in
another, and a call may silently reach the other source's function; a macro or a using-directive
of one source changes what the next one's code means. So two sources share no batch when
  - one declares at namespace scope a name file-local (anonymous namespace, static, const) or as a
    type (class, struct, union, enum, alias, unscoped enumerator) that appears in the other at all
    (declared there too, or taken from a header); a GoogleTest test, TEST, TEST_F or
    TEST_P(Suite, Name), declares only its class Suite_Name_Test (file-local in an anonymous
    namespace), and INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ...) static names made of the prefix
    and the suite's name;
  - one has a using-declaration at namespace scope (`using a::name;`) and the name appears in
    the other other than after a scope or a member access (`b::name`, `x.name`, `p->name`),
    unless the other has the same using-declaration in the same namespace before it so uses the
    name (then the name means the same in both, batched or not);
and a source is compiled on its own when
  - it leaves a macro defined at its end, or has a using-directive at namespace scope;
  - it is not C++ or cannot be read (generated later).
  - it is a source of more than one of the targets.
The batches are filled greedily, the sources with the most clashes first, at most `size` a batch.

    unity_alone.py <list file> <size>

The list file holds one line per target: the target's name, a tab, and its sources' absolute paths
separated by tabs. Prints one line per batch of two or more sources: the target's name, a tab and
the batch's paths separated by tabs.
"""
import collections
import functools
import re
import sys

IDENT = re.compile(r'[A-Za-z_]\w*')
KEYWORDS = {
    'if', 'for', 'while', 'switch', 'return', 'operator', 'sizeof', 'alignof', 'decltype',
    'noexcept', 'static_assert', 'template', 'typename', 'const', 'constexpr', 'static', 'inline',
    'extern', 'volatile', 'unsigned', 'signed', 'int', 'char', 'long', 'short', 'double', 'float',
    'bool', 'void', 'auto', 'struct', 'class', 'union', 'enum', 'typedef', 'using', 'namespace',
    'thread_local', 'mutable', 'explicit', 'virtual', 'friend', 'public', 'private', 'protected',
    'default', 'delete', 'new', 'throw', 'try', 'catch', 'true', 'false', 'nullptr', 'this'
}


_PLAIN = re.compile(r'[^\n/R"\']+')
_BLANKS = re.compile(r'[ \t]+')


def strip(text):
    """The text without comments, with string and character literals emptied and preprocessor
    lines (joined over their continuations) replaced by a marker line of their own."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        if line_start:
            m = _BLANKS.match(text, i)
            if m:
                out.append(m.group())
                i = m.end()
                continue
            if text[i] == '#':
                j = i
                while j < n and text[j] != '\n':
                    j = j + 2 if text[j] == '\\' and j + 1 < n else j + 1
                out.append('\x00' + text[i:j].replace('\\\n', ' ') + '\x00')
                i = j
                continue
            line_start = False
        m = _PLAIN.match(text, i)
        if m:
            out.append(m.group())
            i = m.end()
            continue
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(')' + (m.group(1) if m else '') + '"', i)
            i = n if end < 0 else end + len(m.group(1) if m else '') + 2
            out.append('""')
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            if c == '\n':
                line_start = True
            out.append(c)
            i += 1
    return ''.join(out)


@functools.lru_cache(maxsize=None)
def stripped(path):
    """strip() of the file's text, or None when it cannot be read."""
    try:
        with open(path, errors='replace') as f:
            return strip(f.read())
    except OSError:
        return None


def declared_name(statement):
    """The name a namespace-scope declaration (text up to its ';' or '{') declares, or None."""
    s = re.sub(r'\[\[.*?\]\]', ' ', statement).strip()
    s = re.sub(r'^template\s*<.*?>\s*', '', s, flags=re.S)
    if not s:
        return None
    # The declarator part: before an initializer.
    head = re.split(r'=(?!=)', s, maxsplit=1)[0]
    if '(' in head:
        before = head[:head.index('(')].rstrip()
        if before.endswith('operator') or re.search(r'operator\s*\S*$', before):
            return None
        words = IDENT.findall(before)
    else:
        words = IDENT.findall(re.sub(r'\[.*', '', head))
    words = [w for w in words if w not in KEYWORDS]
    return words[-1] if words else None


# GoogleTest's macros that define a test: TEST(Suite, Name) defines the class Suite_Name_Test in
# the namespace it stands in (and the class's members), no other name.
_TEST = re.compile(r'(?:GTEST_TEST|TEST|TEST_F|TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)')
# INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ...) defines static functions and a static variable whose
# names are made of gtest_, the prefix and the suite's name.
_INSTANTIATE = re.compile(r'INSTANTIATE_(?:TEST_SUITE|TEST_CASE)_P\s*\(\s*(\w*)\s*,\s*(\w+)\s*,')


def scan(path):
    """(names, usings, leaky): the names the source declares at namespace scope, each with whether
    that declaration is file-local or a type; its using-declarations at namespace scope, each name
    with the (namespace, what it names, where it ends) of each; whether it leaks a macro or a
    using-directive."""
    text = stripped(path)
    if text is None:
        return None, None, True
    names = {}
    usings = collections.defaultdict(list)
    macros = set()
    leaky = False
    stack = []  # 'ns:<name>', 'anon' or 'other'
    statement = []
    enum_body = None
    pos = 0
    for m in re.finditer(r'\x00([^\x00]*)\x00|[{};]', text):
        piece = text[pos:m.start()]
        pos = m.end()
        at_namespace_scope = all(k != 'other' for k in stack)
        if enum_body is not None and len(stack) == enum_body[0]:
            for e in re.findall(r'(?:^|,)\s*([A-Za-z_]\w*)', piece):
                names[e] = True
        if at_namespace_scope:
            statement.append(piece)
        if m.group(1) is not None:
            d = re.match(r'#\s*(define|undef)\s+(\w+)', m.group(1))
            if d:
                (macros.add if d.group(1) == 'define' else macros.discard)(d.group(2))
            continue
        token = m.group(0)
        if token == '}':
            if stack:
                if enum_body is not None and len(stack) == enum_body[0]:
                    enum_body = None
                stack.pop()
            statement = []
            continue
        if not at_namespace_scope:
            if token == '{':
                stack.append('other')
            continue
        text_before = ' '.join(''.join(statement).split())
        statement = []
        anonymous = 'anon' in stack
        if token == '{':
            if re.search(r'(^|\s)namespace$', text_before) or re.fullmatch(r'inline namespace',
                                                                            text_before):
                stack.append('anon')
                continue
            if re.search(r'(^|\s)namespace\s+[\w:]+$', text_before) or re.fullmatch(
                    r'extern\s*""', text_before):
                named = re.search(r'namespace\s+([\w:]+)$', text_before)
                stack.append('ns:' + (named.group(1) if named else ''))
                continue
            stack.append('other')
        if not text_before:
            continue
        if re.match(r'using\s+namespace\b', text_before):
            leaky = True
            continue
        declaration = re.fullmatch(r'using\s+((?:::\s*)?(?:\w+\s*::\s*)*)(\w+)', text_before)
        if declaration and declaration.group(1):
            where = '::'.join(k[3:] for k in stack if k.startswith('ns:') and k != 'ns:')
            what = re.sub(r'\s', '', declaration.group(1)) + declaration.group(2)
            usings[declaration.group(2)].append((where, what, m.start()))
            continue
        test = _TEST.fullmatch(text_before) if token == '{' else None
        instantiation = _INSTANTIATE.match(text_before)
        if test:
            name = f'{test.group(1)}_{test.group(2)}_Test'
            names[name] = names.get(name, False) or anonymous
            continue
        if instantiation:
            names[f'gtest_{instantiation.group(1)}{instantiation.group(2)}_dummy_'] = True
            continue
        type_decl = re.match(r'(?:typedef\b|using\s+\w+\s*=|(?:template\s*<.*?>\s*)?'
                             r'(?:class|struct|union|enum)\b)', text_before)
        if token == ';' and re.fullmatch(r'(?:class|struct|union|enum(?:\s+class)?)\s+\w+',
                                         text_before):
            continue  # a declaration only
        if text_before.startswith('using'):
            name = re.match(r'using\s+(\w+)', text_before).group(1)
        elif type_decl and not text_before.startswith('typedef'):
            words = [w for w in IDENT.findall(re.split(r'[:{]', text_before)[0])
                     if w not in KEYWORDS and w not in ('final',)]
            name = words[-1] if words else None
            if token == '{' and re.match(r'enum\b(?!\s+(class|struct)\b)', text_before):
                enum_body = (len(stack),)
        elif text_before.startswith('typedef'):
            name = declared_name(text_before)
        else:
            name = declared_name(text_before)
        if name:
            local = (anonymous or bool(type_decl) or
                     re.match(r'(static|const|constexpr)\b', text_before) is not None or
                     (re.search(r'\bconst(expr)?\b', text_before) is not None and
                      '(' not in text_before and 'extern' not in text_before))
            names[name] = names.get(name, False) or local
    return names, usings, leaky or bool(macros)


def unqualified_uses(text, wanted):
    """Where each of the names in `wanted` first appears in the text other than after a scope
    (`a::`, `a<b>::`) or a member access (`.`, `->`): name -> position."""
    first = {}
    if not wanted:
        return first
    for m in re.finditer(r'\b(?:' + '|'.join(map(re.escape, sorted(wanted))) + r')\b', text):
        if m.group() in first:
            continue
        before = text[max(0, m.start() - 200):m.start()].rstrip()
        if before.endswith(('.', '->')) or re.search(r'[\w>]\s*::$', before):
            continue
        first[m.group()] = m.start()
    return first


def batches(sources, size):
    """The batches (lists of paths, two or more each) the sources go into."""
    local = {}
    usings = {}
    words = {}
    for s in sources:
        if not s.endswith(('.cpp', '.cc', '.cxx')):
            continue
        names, declarations, leaky = scan(s)
        if leaky:
            continue
        local[s] = {n for n, file_local in names.items() if file_local}
        usings[s] = declarations
        words[s] = set(IDENT.findall(stripped(s))) | set(names)
    # Two sources clash when a name one declares file-local appears in the other at all.
    users = collections.defaultdict(set)
    for s, w in words.items():
        for n in w:
            users[n].add(s)
    clashes = collections.defaultdict(set)
    for s, names in local.items():
        for n in names:
            for other in users[n]:
                if other != s:
                    clashes[s].add(other)
                    clashes[other].add(s)
    # A using-declaration at namespace scope gives its name a meaning in the sources after it:
    # two sources clash when a name one takes in so appears in the other other than qualified,
    # unless the other takes in the same with the same declaration in the same namespace before
    # it uses the name.
    taken = set(n for declarations in usings.values() for n in declarations)
    uses = {s: unqualified_uses(stripped(s), taken & words[s]) for s in local}
    for s, declarations in usings.items():
        for n, these in declarations.items():
            for other in users[n]:
                if other == s or n not in uses[other]:
                    continue
                own = usings[other].get(n, [])
                same = {(where, what) for where, what, _ in these}
                if not (len(same) == 1 and own and
                        all((where, what) in same for where, what, _ in own) and
                        min(end for _, _, end in own) < uses[other][n]):
                    clashes[s].add(other)
                    clashes[other].add(s)
    made = []
    for s in sorted(local, key=lambda s: (-len(clashes[s]), s)):
        for b in made:
            if len(b) < size and not clashes[s] & set(b):
                b.append(s)
                break
        else:
            made.append([s])
    return [sorted(b) for b in made if len(b) > 1]


def main():
    size = int(sys.argv[2])
    with open(sys.argv[1]) as f:
        targets = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    # A source property says which batch a source is in: a source of two targets stays alone.
    count = collections.Counter(s for _, *sources in targets for s in set(sources))
    for target, *sources in targets:
        for b in batches([s for s in sources if count[s] == 1], size):
            print('\t'.join([target] + b))


if __name__ == '__main__':
    main()
