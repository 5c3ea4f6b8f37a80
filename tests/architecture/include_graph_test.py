#!/usr/bin/env python3
"""The include check on small trees made for each fault it is there to
catch: an include back up, one to a folder its line does not name, a folder
without a line, a cycle in the table, a layer inside a layer, a link for nothing, host headers
outside the host code."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_graph  # noqa: E402

TABLE = """# top down
app: lib base
lib: base
base:
"""


class IncludeGraphTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.write('src/dependencies.txt', TABLE)
        self.write('src/base/base.h', '#include <string>\n')
        self.write('src/lib/lib.h', '#include "base/base.h"\n')
        self.write('src/app/app.cc',
                   '#include "app/app.h"\n#include "lib/lib.h"\n'
                   '#include "base/base.h"\n')
        self.write('src/app/app.h', '')

    def tearDown(self):
        self.folder.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)

    def problems(self):
        return include_graph.check(self.root)

    def assert_one_problem(self, *words):
        problems = self.problems()
        self.assertEqual(len(problems), 1, problems)
        for word in words:
            self.assertIn(word, problems[0])

    def test_a_tree_that_keeps_to_its_table_passes(self):
        self.assertEqual(self.problems(), [])

    def test_a_layer_holding_another_layer_fails(self):
        self.write('src/lib/inner/inner.h', '')
        self.write('src/lib/lib.cc', '#include "lib/inner/inner.h"\n')
        self.write('src/dependencies.txt',
                   'app: lib base\nlib: lib/inner base\nlib/inner:\n'
                   'base:\n')
        self.assert_one_problem('lib is a layer and holds the layer '
                                'lib/inner')

    def test_an_include_back_up_fails(self):
        self.write('src/base/base.cc', '#include "lib/lib.h"\n')
        self.assert_one_problem('src/base/base.cc:1', 'runs back up')

    def test_an_include_the_line_does_not_name_fails(self):
        self.write('src/dependencies.txt', TABLE + 'other:\n')
        self.write('src/other/other.h', '')
        self.write('src/lib/more.cc', '#include "other/other.h"\n')
        self.assert_one_problem('src/lib/more.cc:1', 'lib may not include other')

    def test_a_folder_without_a_line_fails(self):
        self.write('src/stray/stray.cc', '#include "base/base.h"\n')
        self.assert_one_problem('stray', 'no line')

    def test_a_cycle_in_the_table_fails(self):
        self.write('src/dependencies.txt', TABLE.replace('base:', 'base: app'))
        self.write('src/base/base.cc', '#include "app/app.h"\n')
        problems = self.problems()
        self.assertTrue(any('cycle' in p for p in problems), problems)

    def test_a_dependency_no_file_uses_fails(self):
        self.write('src/lib/lib.h', '')
        self.assert_one_problem('lib may include base', 'none of its files')

    def test_host_headers_only_in_the_host_code_of_platform(self):
        self.write('src/dependencies.txt', TABLE + 'platform/files:\n')
        self.write('src/platform/files/files-linux.cc', '#include <fcntl.h>\n')
        self.write('src/platform/files/view.cc', '#include <sys/stat.h>\n')
        self.write('src/lib/lib.cc', '#include <unistd.h>\n')
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn('src/platform/files/view.cc:1', ''.join(problems))
        self.assertIn('src/lib/lib.cc:1', ''.join(problems))

    def test_an_include_of_no_header_under_src_fails(self):
        self.write('src/lib/lib.cc', '#include "lib.h"\n')
        self.assert_one_problem('src/lib/lib.cc:1', 'no header under src/')


if __name__ == '__main__':
    unittest.main()
