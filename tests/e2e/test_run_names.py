"""Every host entry reachable by exactly one DOS name, and every archive
converted under its own host name: a file area of long names that share
their start, names with several dots and letter-case twins, each converted
exactly once, its host base kept and only the extension changed in the case
of the old one, its stamp put back; and long-named subdirectories whose
aliases would collide, each entered."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test

TWINS = ['T.ARC', 't.arc', 'MIXED.ARC', 'Mixed.Arc', 'mixed.arc']


def file_area_names():
    names = ['Collection of shareware %04d.arc' % n for n in range(1, 1501)]
    names += ['coll%d.long.arc' % n for n in range(1, 201)]
    return names + TWINS


def converted_name(name):
    """The host name after the conversion: the base kept, the extension
    PAK in the letter case of the old one, position by position."""
    base, extension = name[:-4], name[-3:]
    return base + '.' + ''.join(new.upper() if old.isupper() else new.lower()
                                for old, new in zip(extension, 'pak'))


def check_converted_in_place(folder, placed, calls_log):
    """Every placed archive was handed to the archiver once, is gone under
    its old name and is a PAK archive of the same members under its
    converted name, with the old stamp; nothing else is in the folder."""
    calls = [os.path.realpath(os.fsdecode(call[1]))
             for call in s.read_pak_log(calls_log)]
    expect_equal(sorted(calls), sorted(os.path.realpath(p) for p in placed),
                 'archiver calls')
    wanted_entries = set()
    for path, original in placed.items():
        name = os.path.basename(path)
        target = os.path.join(os.path.dirname(path), converted_name(name))
        wanted_entries.add(os.path.relpath(target, folder))
        expect(not os.path.lexists(path), '%r not renamed' % name)
        expect(os.path.exists(target), '%r not converted to %r; C: holds %r'
               % (name, converted_name(name),
                  sorted(os.listdir(os.path.dirname(path)))[:10]))
        with open(target, 'rb') as f:
            members, _, has_trailer = s.read_archive(f.read())
        old_members, _, _ = s.read_archive(original)
        expect(has_trailer, '%r is no PAK archive' % target)
        expect_equal([m.identity() for m in members],
                     [m.identity() for m in old_members],
                     'members of ' + target)
        expect_equal(s.mtime(target), s.local_epoch(s.STAMP_1989),
                     'stamp of ' + target)
    found = set()
    for dirpath, _, filenames in os.walk(folder):
        found |= {os.path.relpath(os.path.join(dirpath, n), folder)
                  for n in filenames}
    expect_equal(found, wanted_entries, 'files afterwards')


@test
def a_file_area_of_long_names_and_twins_is_converted_once_each_in_place():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = {}
        for index, name in enumerate(file_area_names()):
            path = os.path.join(c, name)
            placed[path] = s.put_archive(path, s.distinct_archive(index))
        pak, calls_log = s.write_pak_logger(ws.root)
        result = s.run_kelvaro({'C': c}, pak=pak, timeout=540)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect_equal(len(result.converted_paths()), len(placed), 'conversions')
        check_converted_in_place(c, placed, calls_log)


# Two pairs of long directory names: the first shared one alias in an
# earlier naming, which listed both and entered neither; the second try the
# same alias first in the naming of today, so one of them probes on.
DIRECTORY_PAIRS = [('Old Collection 0968', 'Old Collection 1000'),
                   ('Old Collection 0160', 'Old Collection 0254')]


@test
def long_named_subdirectories_whose_aliases_collide_are_each_entered():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = {}
        index = 0
        for pair in DIRECTORY_PAIRS:
            for directory in pair:
                for name in ('INSIDE.ARC', 'Long name inside.arc'):
                    path = os.path.join(ws.mkdir('c', directory), name)
                    placed[path] = s.put_archive(path,
                                                 s.distinct_archive(index))
                    index += 1
        pak, calls_log = s.write_pak_logger(ws.root)
        result = s.run_kelvaro({'C': c}, pak=pak)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        check_converted_in_place(c, placed, calls_log)


if __name__ == '__main__':
    s.main()
