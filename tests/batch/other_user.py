"""What a run as another user (nobody's, when the tests are root's) needs of the checkout."""
import os
import shutil
import tempfile


class ReachableCopies:
    """Copies of files (the program, its inputs) in a directory that every user can enter: a
    checkout in a private directory, as `mktemp -d` makes, is out of another user's reach."""

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="quillet-reachable-")
        os.chmod(self.directory, 0o755)

    def copy(self, path):
        copied = os.path.join(self.directory, os.path.basename(path))
        shutil.copy2(path, copied)
        os.chmod(copied, 0o755)
        return copied

    def remove(self):
        shutil.rmtree(self.directory)
