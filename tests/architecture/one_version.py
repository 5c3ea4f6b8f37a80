#!/usr/bin/env python3
"""Checks that the project has one version: the one CMake sets, which the
programs print and the manual pages carry, is the version of the newest
entry of debian/changelog, and no page writes a version of its own.

usage: one_version.py REPOSITORY VERSION     exit 0 when all agree
"""

import os
import re
import sys


def problems(repository, version):
    found = []
    with open(os.path.join(repository, 'debian', 'changelog')) as changelog:
        first = changelog.readline()
    match = re.match(r'^kelvaro \(([^)]+)\)', first)
    if not match:
        found.append('debian/changelog does not begin with "kelvaro (VERSION)"')
    elif match.group(1).split('-')[0] != version:
        found.append('debian/changelog is at %s, the project at %s' %
                     (match.group(1), version))
    pages = os.path.join(repository, 'docs', 'man')
    for page in sorted(os.listdir(pages)):
        with open(os.path.join(pages, page)) as text:
            heading = text.readline()
        if '@PROJECT_VERSION@' not in heading:
            found.append('docs/man/%s: its .TH line writes a version of its '
                         'own instead of @PROJECT_VERSION@' % page)
    return found


def main():
    repository, version = sys.argv[1], sys.argv[2]
    found = problems(repository, version)
    for problem in found:
        print(problem)
    if found:
        return 1
    print('one version: %s' % version)
    return 0


if __name__ == '__main__':
    sys.exit(main())
