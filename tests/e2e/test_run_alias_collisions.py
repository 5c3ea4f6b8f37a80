"""Long host names whose DOS aliases come out equal. Such an archive cannot
be reached by its alias; whatever the run does with it, the archive must
not be passed over in silence: either it is converted, or the run's exit
code says that something was left unconverted."""

import os

import e2e_support as s
from e2e_support import expect, test

# Pairs of names found to share one alias (a run over 1,000 names of this
# form left exactly these four out, and each pair alone is left out too).
COLLIDING_PAIRS = [
    ('My Collection 0376.arc', 'My Collection 0783.arc'),
    ('My Collection 0377.arc', 'My Collection 0782.arc'),
]


@test
def archives_with_equal_aliases_are_converted_or_reported():
    for pair in COLLIDING_PAIRS:
        with s.Workspace() as ws:
            c = ws.mkdir('c')
            placed = {}
            for index, name in enumerate(pair):
                path = os.path.join(c, name)
                placed[path] = s.put_archive(path, s.distinct_archive(index))
            result = s.run_kelvaro({'C': c}, pak=s.pak_path())
            left = [p for p in placed if os.path.exists(p)]
            for path, original in placed.items():
                present = [p for p in (path, s.renamed(path))
                           if os.path.exists(p)]
                expect(len(present) == 1, '%s present as %r' % (path, present))
                with open(present[0], 'rb') as f:
                    state = s.content_state(f.read(), original)
                expect(state != 'damaged', '%s damaged' % present[0])
            expect(not left or result.returncode == 2,
                   '%d of %r left unconverted, yet exit %d' %
                   (len(left), pair, result.returncode))


if __name__ == '__main__':
    s.main()
