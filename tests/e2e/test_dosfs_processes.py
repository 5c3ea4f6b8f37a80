"""The DOS view of the host file system, seen from separate processes.

Runs a small driver over the DOS file services (dosfs_driver.cc) and a
fault-injecting FUSE pass-through (fault_fuse.cc), both built with the
project, and checks that
names found by one process reach the same files from another, that a rename
leaves a name the next process reaches, and that real device failures raise
their run-time error numbers from inside the operation without leaking a
descriptor. The FUSE test is skipped where /dev/fuse, the mount helper or
the fuse3 library is missing. Standard library only.
"""

import functools
import os
import shutil
import subprocess
import tempfile
import time

import e2e_support as s


def helper(name):
  """A helper program built with the tests."""
  return os.path.join(s.build_dir(), 'tests', name)


def in_work_folder(function):
  """Registers a test that runs in a folder of its own, with the driver."""
  @functools.wraps(function)
  def run():
    work = tempfile.mkdtemp(prefix='kelvaro-dosfs-')
    try:
      function(work, helper('dosfs_driver'))
    finally:
      shutil.rmtree(work, ignore_errors=True)
  return s.test(run)


class Driver:

  def __init__(self, program, drives):
    self.program = program
    self.env = dict(os.environ)
    for letter, root in drives.items():
      self.env['KELVARO_DRIVE_' + letter] = root

  def run(self, *args):
    """Output lines of one driver process; each command ends with 'fds'."""
    done = subprocess.run([self.program, *args], env=self.env,
                          capture_output=True, text=True, timeout=60,
                          check=False)
    if done.returncode != 0:
      raise AssertionError('driver %s failed: %s' % (args, done.stderr))
    return done.stdout.splitlines()

  def one(self, *args):
    """The result line of a single command, after checking for leaks."""
    lines = self.run(*args)
    fds = lines[-1].split()
    assert fds[0] == 'fds' and fds[1] == fds[2], 'descriptor leak: %s' % lines
    return lines[:-1]


def touch(path, content=b'x'):
  os.makedirs(os.path.dirname(path), exist_ok=True)
  with open(path, 'wb') as out:
    out.write(content)


def check(condition, message):
  if not condition:
    raise AssertionError(message)


# --- tests --------------------------------------------------------------------


@in_work_folder
def test_names_found_by_one_process_reach_the_file_from_another(work, driver):
  root = os.path.join(work, 'c')
  names = ['README.TXT', 'old.arc', 'Mixed.Arc', 'My Collection.arc',
           'a.arc', 'A.ARC', 'a.b.c', 'notes.arcx', 'two  blanks.arc',
           b'caf\xe9.arc'.decode('latin-1')]
  for name in names:
    touch(os.path.join(root, 'DIR', name).encode('latin-1'),
          name.encode('latin-1'))
  drive = Driver(driver, {'C': root})
  listed = [line.split()[0] for line in drive.one('list', 'C:\\DIR\\*.*')]
  check(listed[:2] == ['.', '..'], listed)
  check(listed[-1] == 'result', listed)
  dos_names = listed[2:-1]
  check(len(dos_names) == len(names), dos_names)
  check(len(set(dos_names)) == len(dos_names), dos_names)
  check(dos_names == sorted(dos_names), dos_names)
  archives = [n for n in dos_names if n.endswith('ARC')]
  check(not any(n.startswith('NOTE') for n in archives), archives)
  # Each name, in a process of its own, reaches the file whose size tells
  # which host name it is.
  for dos_name in dos_names:
    lines = drive.one('attr', 'C:\\DIR\\' + dos_name)
    check(lines == ['attribute 32'], (dos_name, lines))
    lines = drive.one('date', 'C:\\DIR\\' + dos_name)
    check(not lines[0].startswith('date -1'), (dos_name, lines))


@in_work_folder
def test_a_renamed_alias_is_reached_by_the_name_the_caller_builds(work, driver):
  root = os.path.join(work, 'c')
  touch(os.path.join(root, 'DIR', 'My Collection.arc'), b'archive')
  drive = Driver(driver, {'C': root})
  listed = [line.split()[0] for line in drive.one('list', 'C:\\DIR\\*.ARC')]
  alias = listed[0]
  check(alias.startswith('MYCO~') and alias.endswith('.ARC'), listed)
  new_name = alias.split('.')[0] + '.PAK'
  lines = drive.one('stamp', 'C:\\DIR\\' + alias, '6', '30', '1989', '14',
                    '37', '52')
  check(lines == ['month 6'], lines)
  check(drive.one('ren', 'C:\\DIR\\' + alias, new_name) == ['errno 0'],
        'rename failed')
  check(os.path.exists(os.path.join(root, 'DIR', 'My Collection.pak')),
        os.listdir(os.path.join(root, 'DIR')))
  lines = drive.one('date', 'C:\\DIR\\' + new_name, ';', 'time',
                    'C:\\DIR\\' + new_name)
  check(lines[0] == 'date 6 30 1989', lines)
  check(lines[2] == 'time 14 37 52', lines)
  # Renaming never replaces: a second file cannot take the same name.
  touch(os.path.join(root, 'DIR', 'other.arc'), b'other')
  check(drive.one('ren', 'C:\\DIR\\OTHER.ARC', new_name) == ['errno 17'],
        'rename replaced an entry')


def fuse_missing():
  """Why FUSE cannot be used here, or None."""
  if not os.path.exists('/dev/fuse'):
    return 'no /dev/fuse'
  if shutil.which('fusermount3') is None:
    return 'no fusermount3'
  if not os.access(helper('fault_fuse'), os.X_OK):
    return 'fault_fuse not built (no fuse3 library at configuration)'
  return None


@in_work_folder
def test_device_failures_on_a_faulty_file_system(work, driver):
  missing = fuse_missing()
  if missing:
    s.skip(missing)
  program = helper('fault_fuse')
  source = os.path.join(work, 'source')
  mount_point = os.path.join(work, 'mnt')
  os.makedirs(mount_point)
  touch(os.path.join(source, 'D1', 'EIO.ARC'))
  touch(os.path.join(source, 'D2', 'NOMED.ARC'))
  touch(os.path.join(source, 'D2', 'WPROT.ARC'))
  touch(os.path.join(source, 'D2', 'GOOD.ARC'))
  touch(os.path.join(source, 'BADDIR', 'X.ARC'))
  os.makedirs(os.path.join(source, 'NOMEDDIR'))
  touch(os.path.join(source, 'NF', 'noflag.arc'), b'source')
  touch(os.path.join(source, 'NF', 'NOFLAG2.ARC'), b'source 2')
  touch(os.path.join(source, 'NF', 'TAKEN.PAK'), b'taken')
  # A walk: the subdirectories of WALK are read ahead while it lists them;
  # BIG is large enough that its names are described side by side.
  for sub in 'ABCDEFGHI':
    touch(os.path.join(source, 'WALK', sub, 'X.TXT'))
  for i in range(150):
    touch(os.path.join(source, 'WALK', 'BIG', 'F%03d.TXT' % i))
  touch(os.path.join(source, 'WALK', 'BIG', 'EIO.TXT'))
  daemon = subprocess.Popen([program, source, mount_point],
                            stderr=subprocess.PIPE)
  try:
    for _ in range(100):
      if os.path.ismount(mount_point):
        break
      if daemon.poll() is not None:
        s.skip('mount refused: %s' %
               daemon.stderr.read().decode(errors='replace').strip())
      time.sleep(0.05)
    check(os.path.ismount(mount_point), 'FUSE mount did not appear')
    drive = Driver(driver, {'C': mount_point})
    cases = [
        (('list', 'C:\\BADDIR\\*.*'), 'raised 57'),

        (('attr', 'C:\\D1\\EIO.ARC'), 'raised 57'),
        (('date', 'C:\\D2\\NOMED.ARC'), 'raised 71'),
        (('time', 'C:\\D2\\NOMED.ARC'), 'raised 71'),
        (('stamp', 'C:\\D2\\WPROT.ARC', '1', '1', '1990', '0', '0', '0'),
         'raised 70'),
        (('attr', 'C:\\D2\\GOOD.ARC'), 'attribute 32'),
        (('stamp', 'C:\\D2\\GOOD.ARC', '1', '1', '1990', '0', '0', '0'),
         'month 1'),
        (('cd', 'C:\\NOMEDDIR'), 'errno 123'),
        # Without RENAME_NOREPLACE: a link and an unlink, never a
        # replacement.
        (('ren', 'C:\\NF\\NOFLAG.ARC', 'NOFLAG.PAK'), 'errno 0'),
        (('ren', 'C:\\NF\\NOFLAG2.ARC', 'TAKEN.PAK'), 'errno 17'),
    ]
    for args, expected in cases:
      lines = drive.one(*args)
      check(lines and lines[-1] == expected, (args, lines))
    # An entry whose status fails is left out and named; the rest of its
    # directory is listed.
    lines = drive.one('list', 'C:\\D1\\*.*')
    check(lines == ['. 16', '.. 16', 'left out EIO.ARC errno 5', 'result 18'],
          lines)
    # The failure of one name among many, in a directory the walk reached
    # after its parent and read ahead, leaves that name out of the search
    # of that directory; nothing read ahead stays open.
    walk = ['list', 'C:\\WALK\\*.*']
    for sub in 'ABCDEFGHI':
      walk += [';', 'list', 'C:\\WALK\\%s\\*.*' % sub]
    walk += [';', 'list', 'C:\\WALK\\BIG\\*.*']
    lines = drive.run(*walk)
    fds = [line.split() for line in lines if line.startswith('fds ')]
    check(len(fds) == 11 and all(f[1] == f[2] for f in fds), lines)
    results = [lines[i - 1] for i, line in enumerate(lines)
               if line.startswith('fds ')]
    check(results == ['result 18'] * 11, results)
    check('left out EIO.TXT errno 5' in lines, lines)
    check(sorted(os.listdir(os.path.join(source, 'NF'))) ==
          ['NOFLAG2.ARC', 'TAKEN.PAK', 'noflag.pak'],
          os.listdir(os.path.join(source, 'NF')))
    with open(os.path.join(source, 'NF', 'TAKEN.PAK'), 'rb') as taken:
      check(taken.read() == b'taken', 'TAKEN.PAK was replaced')
  finally:
    subprocess.run(['fusermount3', '-u', '-z', mount_point], check=False)
    daemon.wait(timeout=10)


if __name__ == '__main__':
  s.main()
