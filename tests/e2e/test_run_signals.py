"""A run asked to end from outside, by SIGTERM or SIGHUP sent to kelvaro
alone, ends as a break does: the archiver it waits for is stopped, the
report is written and the exit code is 128 and the signal's number. Nothing
is left running."""

import os
import signal
import tempfile
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

# An archiver that tells who it is and then waits for ever, as a hanging
# one would.
HANGING_PAK = '''#!/bin/sh
echo $$ > "%(pid_file)s.tmp"
mv "%(pid_file)s.tmp" "%(pid_file)s"
exec sleep 600
'''


def wait_for_file(path, limit=30.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.01)
    return False


def is_running(pid):
    try:
        with open('/proc/%d/stat' % pid, 'rb') as f:
            state = f.read().rsplit(b')', 1)[1].split()[0]
    except OSError:
        return False
    return state not in (b'Z', b'X')


def end_run_by(signal_number):
    with tempfile.TemporaryDirectory() as ws:
        drive = os.path.join(ws, 'c')
        os.makedirs(drive)
        original = s.put_archive(os.path.join(drive, 'A.ARC'),
                                 s.distinct_archive(1))
        pid_file = os.path.join(ws, 'pak.pid')
        pak = os.path.join(ws, 'hanging-pak')
        with open(pak, 'w') as f:
            f.write(HANGING_PAK % {'pid_file': pid_file})
        os.chmod(pak, 0o755)
        with tempfile.TemporaryFile() as out:
            proc = s.start_kelvaro({'C': drive}, pak, out)
            try:
                expect(wait_for_file(pid_file), 'the archiver never started')
                with open(pid_file) as f:
                    archiver = int(f.read())
                os.kill(proc.pid, signal_number)
                proc.wait(timeout=30)
            finally:
                s.kill_group(proc)
                proc.wait()
            out.seek(0)
            log = out.read().decode('latin-1')
        expect_equal(proc.returncode, 128 + signal_number, 'exit code')
        expect(not is_running(archiver), 'the archiver was left running')
        expect(s.wait_group_gone(proc.pid), 'something of the run still runs')
        lines = [line.rstrip() for line in log.splitlines()]
        expect('*Break*' in lines, 'no *Break* in:\n' + log)
        report = lines[lines.index(s.UNDONE_HEADING):]
        report = report[:report.index('')] if '' in report else report
        expect_equal(report, [
            s.UNDONE_HEADING,
            s.named('C:\\A.ARC', os.path.join(drive, 'A.ARC')) +
            ': not converted: the archiver was ended by signal %d'
            % signal_number
        ], 'report')
        with open(os.path.join(drive, 'A.ARC'), 'rb') as f:
            expect(f.read() == original, 'A.ARC changed')


@test
def sigterm_stops_the_archiver_and_ends_the_run_with_its_report():
    end_run_by(signal.SIGTERM)


@test
def sighup_stops_the_archiver_and_ends_the_run_with_its_report():
    end_run_by(signal.SIGHUP)


if __name__ == '__main__':
    s.main()
