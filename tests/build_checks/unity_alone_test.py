#!/usr/bin/env python3
"""The unity batches of cmake/unity_alone.py: sources that could change each other's meaning in one
translation unit never share a batch; the others do, at most the batch size each."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'cmake', 'unity_alone.py')

# (case, {source: text}, pairs that must not share a batch, sources that must be in no batch,
#  pairs that must share one)
CASES = [
    ('file-local functions of one name', {
        'a.cpp': 'namespace {\nint helper(int x) { return x; }\n} // namespace\nint a() { return helper(1); }\n',
        'b.cpp': 'static int helper(double x) { return 2; }\nint b() { return helper(1.0); }\n',
        'c.cpp': 'int c() { return 3; }\n',
    }, [('a.cpp', 'b.cpp')], [], []),
    ('a file-local name hiding a library function', {
        'a.cpp': 'namespace {\nbool unlink(const char *) { return true; }\n} // namespace\n',
        'b.cpp': '#include <unistd.h>\nvoid b(const char *p) { unlink(p); }\n',
    }, [('a.cpp', 'b.cpp')], [], []),
    ('file-scope constants and types', {
        'a.cpp': 'constexpr int kWire = 0, kFill = 1;\nstruct Row { int n; };\n',
        'b.cpp': 'constexpr int kFill = 1;\n',
        'c.cpp': 'struct Holder { struct Row *r; };\n',
        'd.cpp': 'int d() { return 4; }\n',
    }, [('a.cpp', 'b.cpp'), ('a.cpp', 'c.cpp')], [], [('b.cpp', 'c.cpp')]),
    ('unscoped enumerators', {
        'a.cpp': 'namespace {\nenum Mode { kDraw, kErase };\n}\n',
        'b.cpp': 'int kErase = 3;\n',
    }, [('a.cpp', 'b.cpp')], [], []),
    ('macros and using-directives left behind', {
        'a.cpp': '#define TWICE(x) ((x) * 2)\nint a() { return TWICE(1); }\n',
        'b.cpp': '#define LOCAL 1\nint b() { return LOCAL; }\n#undef LOCAL\n',
        'c.cpp': 'namespace n { int f(); }\nusing namespace n;\nint c() { return f(); }\n',
        'd.cpp': 'int d() { return 4; }\n',
    }, [], ['a.cpp', 'c.cpp'], [('b.cpp', 'd.cpp')]),
    ('names inside functions, strings and comments', {
        'a.cpp': 'static void draw() {}\nvoid a() { draw(); }\n',
        'b.cpp': '// draw\nconst char *b() { return "draw"; }\nvoid e() { int x = 0; (void)x; }\n',
    }, [], [], [('a.cpp', 'b.cpp')]),
    ('names inside raw strings, quoted quotes and comments over several lines', {
        'a.cpp': 'static void paint() {}\nvoid a() { paint(); }\n',
        'b.cpp': 'const char *b() { return R"x(" paint ")x"; }\n'
                 'char q() { return \'"\'; }\nconst char *r() { return "\\" paint"; }\n'
                 '/* paint\n   paint */ int c() { return 0; }\n#if 0 \\\n    || 1\n#endif\n',
        'c.cpp': 'const char *c() { return "x"; } // R"(\nvoid e() { paint(); }\n',
    }, [('a.cpp', 'c.cpp')], [], [('a.cpp', 'b.cpp')]),
    ('using-declarations', {
        'n.h': 'namespace n { int f(int); }\nnamespace m { int f(double); }\n'
               'struct S { int f() const; };\n',
        'a.cpp': '#include "n.h"\nusing n::f;\nint a() { return f(1); }\n',
        'b.cpp': 'int f(long);\nint b() { return f(1); }\n',
        'c.cpp': '#include "n.h"\nnamespace {\nusing n::f;\n}\nint c() { return f(2); }\n',
        'd.cpp': '#include "n.h"\nusing m::f;\nint d() { return f(3); }\n',
        'e.cpp': '#include "n.h"\nint early() { return f(0); }\nusing n::f;\n',
        'f.cpp': '#include "n.h"\n'
                 'int g(const S &s, const S *p) { return n::f(1) + s.f() + p->f(); }\n',
        'g.cpp': '#include "n.h"\nnamespace k {\nusing n::f;\n}\nint g() { return k::f(4); }\n',
        'h.cpp': '#include "n.h"\nint h() { return ::f(5); }\n',
    }, [('a.cpp', 'b.cpp'), ('a.cpp', 'd.cpp'), ('a.cpp', 'e.cpp'), ('c.cpp', 'd.cpp'),
        ('a.cpp', 'g.cpp'), ('a.cpp', 'h.cpp')], [], []),
    ('the same using-declarations, and names used qualified', {
        'n.h': 'namespace n { int f(int); }\nstruct S { int f() const; };\n',
        'a.cpp': '#include "n.h"\nusing n::f;\nint a() { return f(1); }\n',
        'c.cpp': '#include "n.h"\nnamespace {\nusing n::f;\n}\nint c() { return f(2); }\n',
        'f.cpp': '#include "n.h"\n'
                 'int g(const S &s, const S *p) { return n::f(1) + s.f() + p->f(); }\n',
    }, [], [], [('a.cpp', 'c.cpp'), ('a.cpp', 'f.cpp')]),
    ('GoogleTest tests', {
        'a.cpp': '#include <gtest/gtest.h>\nusing kestrum_test::TempDir;\nnamespace {\n'
                 'TEST(Reader, ReadsAHeader) { TempDir d; }\nTEST_F(Fixture, Writes) {}\n}\n',
        'b.cpp': '#include <gtest/gtest.h>\nusing kestrum_test::TempDir;\nnamespace {\n'
                 'TEST(Reader, ReadsTheBody) { TempDir d; }\n}\n',
        'c.cpp': '#include <gtest/gtest.h>\nnamespace {\nTEST(Reader, ReadsAHeader) {}\n}\n',
    }, [('a.cpp', 'c.cpp')], [], [('a.cpp', 'b.cpp')]),
    ('tests of names of their own', {
        'b.cpp': '#include <gtest/gtest.h>\nusing kestrum_test::TempDir;\nnamespace {\n'
                 'TEST(Reader, ReadsTheBody) { TempDir d; }\n}\n',
        'c.cpp': '#include <gtest/gtest.h>\nnamespace {\nTEST(Reader, ReadsAHeader) {}\n}\n',
    }, [], [], [('b.cpp', 'c.cpp')]),
    ('instantiations of parameterised tests', {
        'p.h': '#include <gtest/gtest.h>\nclass Load : public ::testing::TestWithParam<int> {};\n'
               'class Loader : public ::testing::TestWithParam<int> {};\n',
        'd.cpp': '#include "p.h"\nTEST_P(Load, Loads) {}\n'
                 'INSTANTIATE_TEST_SUITE_P(Values, Load, ::testing::Values(1), [](const auto &) {\n'
                 '    return std::string("x"); });\n',
        'e.cpp': '#include "p.h"\nTEST_P(Loader, Loads) {}\n'
                 'INSTANTIATE_TEST_SUITE_P(Values, Loader, ::testing::Values(1));\n',
        'f.cpp': '#include "p.h"\nINSTANTIATE_TEST_SUITE_P(Values, Load, ::testing::Values(2));\n',
    }, [('d.cpp', 'f.cpp')], [], [('d.cpp', 'e.cpp')]),
]


def batches_of(files, size=8, extra_target=None):
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in files.items():
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
            paths.append(os.path.join(d, name))
        lines = ['t\t' + '\t'.join(paths)]
        if extra_target:
            lines.append('u\t' + '\t'.join(os.path.join(d, n) for n in extra_target))
        with open(os.path.join(d, 'list'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        out = subprocess.run([sys.executable, SCRIPT, os.path.join(d, 'list'), str(size)],
                             check=True, capture_output=True, text=True).stdout
        return [[os.path.basename(p) for p in line.split('\t')[1:]]
                for line in out.splitlines() if line.startswith('t\t')]


def main():
    failures = []
    for case, files, apart, alone, together in CASES:
        got = batches_of(files)
        where = {s: i for i, b in enumerate(got) for s in b}
        for a, b in apart:
            if a in where and where.get(a) == where.get(b):
                failures.append(f'{case}: {a} and {b} share a batch: {got}')
        for a in alone:
            if a in where:
                failures.append(f'{case}: {a} is in a batch: {got}')
        for a, b in together:
            if a not in where or where.get(a) != where.get(b):
                failures.append(f'{case}: {a} and {b} are not batched together: {got}')
    # The batch size, and a source of two targets left out.
    many = {f's{i}.cpp': f'int f{i}() {{ return {i}; }}\n' for i in range(20)}
    got = batches_of(many, size=8, extra_target=['s0.cpp'])
    if sorted(map(len, got)) != [3, 8, 8]:
        failures.append(f'batch sizes: {[len(b) for b in got]}')
    if any('s0.cpp' in b for b in got):
        failures.append('a source of two targets is in a batch')
    for f in failures:
        print('FAIL:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
