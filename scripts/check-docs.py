#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""check-docs.py REPO BUILD [FILE.md ...]

Runs every command the docs show with its output and compares what the
programs print with what the page says, so that the docs cannot drift from
the programs. A fenced block's lines that start with "$ " are commands (a
line ending in a backslash goes on); the lines after a command, up to the
next one or the block's end, are what it prints: its standard output, then
its standard error. A line "..." stands for any lines, none included.

A comment on the line before a block steers it:
  <!-- docs-check: setup COMMAND -->  run first, in the same folder (repeatable)
  <!-- docs-check: clock -->          numbers may differ (they follow the clock)
  <!-- docs-check: skip REASON -->    not run (say why: a real board, a display)

Commands run with bash in a fresh folder holding `docs` (the repository's)
and `build` (the build folder), with palvitra-cli, touchboard-sim and
palvitra first on PATH. Prints one block per difference and a summary;
exits 1 on any difference.

With --update first, a page that differs is written anew with what the
programs print: each run of lines between two "..." is taken again from
where its first line stands in the output (as many lines, or to the end
for the last run), so the page keeps its shape; read the change before
committing it.
"""
import os, re, shutil, subprocess, sys, tempfile

MARK = re.compile(r'^<!--\s*docs-check:\s*(\w+)\s*(.*?)\s*-->\s*$')


def blocks(text):
    """(line number, steering marks, block lines) of every fenced block."""
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        if lines[i].startswith('```'):
            marks = []
            j = i - 1
            while j >= 0 and MARK.match(lines[j]):
                m = MARK.match(lines[j])
                marks.insert(0, (m.group(1), m.group(2)))
                j -= 1
            k = i + 1
            while k < len(lines) and not lines[k].startswith('```'):
                k += 1
            yield i + 1, marks, lines[i + 1:k]
            i = k + 1
        else:
            i += 1


def commands(block):
    """(command, expected lines) for each "$ " line of a block."""
    out = []
    i = 0
    while i < len(block):
        if not block[i].startswith('$ '):
            i += 1
            continue
        cmd = block[i][2:]
        while cmd.endswith('\\') and i + 1 < len(block):
            i += 1
            cmd = cmd[:-1] + '\n' + block[i]
        i += 1
        expected = []
        while i < len(block) and not block[i].startswith('$ '):
            expected.append(block[i])
            i += 1
        out.append((cmd, expected))
    return out


def matches(expected, actual, clock):
    """Whether actual lines fit expected, "..." matching any run of lines."""
    def same(e, a):
        if clock:
            return re.sub(r'\d+', '0', e) == re.sub(r'\d+', '0', a)
        return e == a
    memo = {}
    def fit(i, j):
        if (i, j) in memo:
            return memo[(i, j)]
        if i == len(expected):
            r = j == len(actual)
        elif expected[i] == '...':
            r = any(fit(i + 1, k) for k in range(j, len(actual) + 1))
        else:
            r = j < len(actual) and same(expected[i], actual[j]) and fit(i + 1, j + 1)
        memo[(i, j)] = r
        return r
    return fit(0, 0)


def refit(expected, actual):
    """expected with each run between "..." lines taken anew from actual."""
    runs, run = [], []
    for line in expected:
        if line == '...':
            runs.append(run)
            runs.append(None)
            run = []
        else:
            run.append(line)
    runs.append(run)
    out, at = [], 0
    for i, run in enumerate(runs):
        if run is None:
            out.append('...')
            continue
        if not run:
            continue
        last = i == len(runs) - 1
        key = run[0][:30]
        k = next((k for k in range(at, len(actual)) if actual[k][:30] == key), None)
        if k is None:
            k = at if i == 0 else None
        if k is None:
            out.extend(run)
            continue
        end = len(actual) if last else min(len(actual), k + len(run))
        out.extend(actual[k:end])
        at = end
    return out


def main():
    update = len(sys.argv) > 1 and sys.argv[1] == '--update'
    if update:
        del sys.argv[1]
    repo, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pages = sys.argv[3:] or sorted(
        os.path.join(repo, 'docs', f) for f in os.listdir(os.path.join(repo, 'docs')) if f.endswith('.md'))
    bindir = tempfile.mkdtemp()
    for name, path in (('palvitra-cli', 'cli/palvitra-cli'), ('touchboard-sim', 'sim/touchboard-sim'),
                       ('palvitra', 'pc/Palvitra')):
        os.symlink(os.path.join(build, path), os.path.join(bindir, name))
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get('PATH', ''), LC_ALL='C.UTF-8', TZ='UTC')
    env.pop('DISPLAY', None)
    checked = differ = skipped = 0
    for page in pages:
        text = open(page, encoding='utf-8').read()
        rewrites = []
        for line, marks, block in blocks(text):
            cmds = commands(block)
            if not cmds:
                continue
            kinds = dict(marks)
            where = '%s:%d' % (os.path.relpath(page, repo), line)
            if 'skip' in kinds:
                skipped += len(cmds)
                continue
            work = tempfile.mkdtemp()
            os.symlink(os.path.join(repo, 'docs'), os.path.join(work, 'docs'))
            os.symlink(build, os.path.join(work, 'build'))
            try:
                for kind, arg in marks:
                    if kind == 'setup':
                        subprocess.run(['bash', '-c', arg], cwd=work, env=env, check=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
                for cmd, expected in cmds:
                    if not expected:
                        continue  # a command shown without its output
                    checked += 1
                    run = subprocess.run(['bash', '-c', cmd], cwd=work, env=env, capture_output=True,
                                         text=True, timeout=600)
                    actual = (run.stdout + run.stderr).rstrip('\n').split('\n')
                    while expected and expected[-1] == '':
                        expected = expected[:-1]
                    if not matches(expected, actual, 'clock' in kinds):
                        differ += 1
                        rewrites.append((cmd, expected, refit(expected, actual)))
                        print('%s: $ %s' % (where, cmd.replace('\n', ' ')))
                        print('  the page says:')
                        print(''.join('    | %s\n' % l for l in expected), end='')
                        print('  it prints:')
                        print(''.join('    | %s\n' % l for l in actual), end='')
            finally:
                shutil.rmtree(work, ignore_errors=True)
        if update and rewrites:
            for cmd, old, new in rewrites:
                before = '$ ' + cmd + '\n' + ''.join(l + '\n' for l in old)
                if before in text:
                    text = text.replace(before, '$ ' + cmd + '\n' + ''.join(l + '\n' for l in new), 1)
            open(page, 'w', encoding='utf-8').write(text)
    shutil.rmtree(bindir, ignore_errors=True)
    print('%d passed, %d failed, %d skipped' % (checked - differ, differ, skipped))
    return 1 if differ else 0


if __name__ == '__main__':
    sys.exit(main())
