#!/usr/bin/env python3
"""Checks the includes of src/ against the table of allowed folder
dependencies, src/dependencies.txt.

Every `#include "..."` of a file under src/ must name a header of its own
folder or of a folder that its line of the table lists; every folder that
holds a source file must have a line; the table itself must have no cycle,
so that no include can run back up; a folder that is a layer holds no
other layer; and a folder must include something of
every folder it lists, since its library links exactly those. Headers of
the host system (POSIX and Linux) may only be included by the host code of
src/platform/, the files named -posix or -linux.

usage: include_graph.py [REPOSITORY]     exit 0 when all holds, 1 otherwise
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = ('.h', '.cc')
# System headers that only host code may use: what C++ itself offers is
# fine anywhere, these reach the operating system.
HOST_HEADERS = re.compile(
    r'^(unistd|fcntl|dirent|termios|poll|spawn|pty|pthread|signal|dlfcn|'
    r'sys/.*|linux/.*)\.h$')
HOST_FILE = re.compile(r'-(posix|linux)\.(h|cc)$')


def read_table(path):
    """{folder: [folders it may include]} in the order of the file, and the
    problems met while reading it."""
    table, problems = {}, []
    with open(path) as lines:
        for number, line in enumerate(lines, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, colon, rest = line.partition(':')
            folder = folder.strip()
            if not colon or not folder:
                problems.append('%s:%d: expected "folder: folders..."' %
                                (path, number))
                continue
            if folder in table:
                problems.append('%s:%d: %s has a second line' %
                                (path, number, folder))
            table[folder] = rest.split()
    for folder, allowed in table.items():
        for other in allowed:
            if other not in table:
                problems.append('the table lets %s include %s, which has '
                                'no line of its own' % (folder, other))
            if other == folder:
                problems.append('%s lists itself' % folder)
    return table, problems


def find_cycle(table):
    """A list of folders that include each other in a circle, or None."""
    state = {}  # folder -> 'open' while on the path, 'done' after

    def visit(folder, path):
        state[folder] = 'open'
        for other in table.get(folder, []):
            if state.get(other) == 'open':
                return path[path.index(other):] + [other]
            if other not in state:
                found = visit(other, path + [other])
                if found:
                    return found
        state[folder] = 'done'
        return None

    for folder in table:
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def nested_layers(table):
    """A folder with a line of its own holds no other folder with one: a
    folder is either one layer or a group of layers (platform/, pak/), so
    that no folder runs down past the layers beneath it."""
    problems = []
    for outer in table:
        if outer == '.':
            continue
        for inner in table:
            if inner.startswith(outer + '/'):
                problems.append('%s is a layer and holds the layer %s: move '
                                'one of them beside the other' %
                                (outer, inner))
    return problems


def reachable(table, start):
    """Every folder that `start` depends on, directly or not."""
    seen, todo = set(), list(table.get(start, []))
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(table.get(folder, []))
    return seen


def source_files(src):
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def folder_of(relative_path):
    folder = os.path.dirname(relative_path)
    return folder if folder else '.'


def check(repository):
    """The list of problems; empty when the includes keep to the table."""
    src = os.path.join(repository, 'src')
    table, problems = read_table(os.path.join(src, 'dependencies.txt'))
    cycle = find_cycle(table)
    if cycle:
        problems.append('the table has a cycle: %s' % ' -> '.join(cycle))
    for folder in table:
        if not os.path.isdir(os.path.join(src, folder)):
            problems.append('the table names %s, which is no folder of src/' %
                            folder)
    problems.extend(nested_layers(table))

    used = {folder: set() for folder in table}
    unlisted = set()
    for path in source_files(src):
        relative = os.path.relpath(path, src)
        folder = folder_of(relative)
        if folder not in table:
            if folder not in unlisted:
                problems.append('src/%s is in folder %s, which has no line '
                                'in src/dependencies.txt' % (relative, folder))
                unlisted.add(folder)
            continue
        with open(path, errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                where = 'src/%s:%d' % (relative, number)
                kind, header = match.groups()
                if kind == '<':
                    if HOST_HEADERS.match(header) and not (
                            folder.startswith('platform/') and
                            HOST_FILE.search(relative)):
                        problems.append(
                            '%s: <%s> reaches the host; only the -posix and '
                            '-linux files of src/platform/ may' %
                            (where, header))
                    continue
                problems.extend(check_include(table, src, folder, where,
                                              header, used))
    for folder, allowed in table.items():
        for other in allowed:
            if other not in used[folder] and os.path.isdir(
                    os.path.join(src, folder)):
                problems.append(
                    '%s may include %s, but none of its files does: take %s '
                    'off its line (its library would link it for nothing)' %
                    (folder, other, other))
    return problems


def check_include(table, src, folder, where, header, used):
    if not os.path.isfile(os.path.join(src, header)):
        return ['%s: "%s" is no header under src/ (write includes from the '
                'src/ root, as "folder/file.h")' % (where, header)]
    target = folder_of(header)
    if target == folder:
        return []
    if target not in table:
        return ['%s: "%s" is in folder %s, which has no line in '
                'src/dependencies.txt' % (where, header, target)]
    if target in table[folder]:
        used[folder].add(target)
        return []
    if folder in reachable(table, target):
        return ['%s: "%s" runs back up: %s depends on %s' %
                (where, header, target, folder)]
    return ['%s: "%s": %s may not include %s (add it to the line of %s in '
            'src/dependencies.txt if it should)' %
            (where, header, folder, target, folder)]


def main():
    repository = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', '..')
    problems = check(os.path.abspath(repository))
    for problem in problems:
        print(problem)
    if problems:
        print('%d problem(s) with the includes of src/' % len(problems))
        return 1
    print('the includes of src/ keep to src/dependencies.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
