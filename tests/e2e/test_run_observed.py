"""What the run reports is what the files show: archivers that do nothing
(/bin/true, a script that exits 0, one that only touches the file), an
archive that already is a PAK archive, pak killed after it put the new form
in place, a command interpreter that exits 0 doing nothing, and one killed
after REN's rename. Each row is a tree of one archive, the archiver and
interpreter, and the names, content, stamp, exit code and report that must
follow. No row may rename an unconverted archive or exit 0 with work
undone."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test

STAMP = (1989, 6, 30, 14, 37, 52)

TOUCHING = '#!/bin/sh\ntouch "$2"\n'
# pak, then the end a SIGKILL gives it once its work is in place.
KILLED_AFTER_PAK = '#!/bin/sh\n"%(pak)s" "$@"\nkill -9 $$\n'
# An interpreter that runs nothing and says all went well.
IDLE_INTERPRETER = '#!/bin/sh\nexit 0\n'
# The interpreter, killed once a REN line has been carried out.
KILLED_AFTER_REN = '''#!/bin/sh
"%(interpreter)s" "$@"
status=$?
case "$2" in REN*) kill -9 $$ ;; esac
exit $status
'''


def script(ws, name, text):
    path = ws.path(name)
    with open(path, 'w') as out:
        out.write(text % {'pak': s.pak_path(),
                          'interpreter': os.path.join(s.build_dir(),
                                                      'kelvaro-command')})
    os.chmod(path, 0o755)
    return path


def read(path):
    with open(path, 'rb') as f:
        return f.read()


# Each row: what, the archiver (None: pak; a path; or a script's text), the
# interpreter's script (None: kelvaro-command), whether the archive already
# is what pak C makes of it, the name holding the file afterwards, its
# content ('original' or 'converted'), the exit code and the report.
ROWS = [
    ('/bin/true as the archiver', '/bin/true', None, False, 'OLD.ARC',
     'original', 2,
     ['C:\\OLD.ARC: not converted: the archiver ended with exit status 0 but '
      'left it as it was']),
    ('a script that exits 0', '#!/bin/sh\nexit 0\n', None, False, 'OLD.ARC',
     'original', 2,
     ['C:\\OLD.ARC: not converted: the archiver ended with exit status 0 but '
      'left it as it was']),
    ('a script that only touches the archive', TOUCHING, None, False,
     'OLD.ARC', 'original', 2,
     ['C:\\OLD.ARC: not converted: the archiver ended with exit status 0 but '
      'left it no PAK archive; its stamp was put back']),
    ('an archive pak already converted, with /bin/true', '/bin/true', None,
     True, 'OLD.PAK', 'converted', 0, []),
    ('an archive pak already converted, with pak', None, None, True,
     'OLD.PAK', 'converted', 0, []),
    ('pak killed after its rename', KILLED_AFTER_PAK, None, False, 'OLD.ARC',
     'converted', 2,
     ['C:\\OLD.ARC: changed but not renamed to OLD.PAK: the archiver was '
      'ended by signal 9 after changing it; its stamp was put back']),
    ('an interpreter that exits 0 doing nothing', None, IDLE_INTERPRETER,
     False, 'OLD.ARC', 'original', 2,
     ['C:\\OLD.ARC: not converted: the archiver ended with exit status 0 but '
      'left it as it was']),
    ('the interpreter killed after REN\'s rename', None, KILLED_AFTER_REN,
     False, 'OLD.PAK', 'converted', 0, []),
]


@test
def each_report_line_says_what_the_files_show():
    for (what, archiver, interpreter, already, name_after, content, exit_code,
         report) in ROWS:
        with s.Workspace() as ws:
            c = ws.mkdir('c')
            original = s.fixture_bytes('MIXED.ARC')
            data = s.converted_form(original) if already else original
            s.put_archive(os.path.join(c, 'OLD.ARC'), data, STAMP)
            if archiver is None:
                pak = s.pak_path()
            elif archiver.startswith('#!'):
                pak = script(ws, 'archiver', archiver)
            else:
                pak = archiver
            env = {}
            if interpreter is not None:
                env['COMSPEC'] = script(ws, 'interpreter', interpreter)
            result = s.run_kelvaro({'C': c}, pak=pak, extra_env=env)
            expect_equal(result.returncode, exit_code,
                         what + ': exit code\n' + result.summary())
            # Each entry names the host file beside the DOS name.
            report = [line.replace('C:\\OLD.ARC: ', s.named(
                'C:\\OLD.ARC', os.path.join(c, 'OLD.ARC')) + ': ', 1)
                      for line in report]
            expect_equal(result.report(), s.report_of(report),
                         what + ': report\n' + result.summary())
            expect_equal(sorted(os.listdir(c)), [name_after], what + ': names')
            kept = read(os.path.join(c, name_after))
            if content == 'converted':
                s.check_converted(kept, original, what)
            else:
                expect(kept == original, what + ': the archive changed')
            expect_equal(s.mtime(os.path.join(c, name_after)),
                         s.local_epoch(STAMP), what + ': stamp')


if __name__ == '__main__':
    s.main()
