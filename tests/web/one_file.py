"""kzr-morvath.html, opened as a file (file://, nothing loosened but autoplay),
through the served page's own checks. Each check first makes sure the page runs
what the file holds."""
import os

ONE_FILE = "kzr-morvath.html"
# Of the served page's checks, those that apply to a file: its start where
# sound is refused needs a page's own navigation, which a file refuses, and
# the broken files are the served page's.
FILE_CHECKS = ("frames", "music", "again", "wrap", "record", "escape", "click", "f12", "other-keys", "hidden",
               "stall", "no-sound", "music-end")


class FileContext:
    """A context of the served page's checks (run-web-tests' Context) that opens kzr-morvath.html as a file."""

    browser_options = {}

    def __init__(self, context):
        self.args = context.args
        self.engine = context.engine
        self.tools = context.tools
        self.path = os.path.join(os.path.abspath(context.args.dir), ONE_FILE)
        if not os.path.isfile(self.path):
            raise AssertionError(f"{self.path} is missing: build the web preset")

    def page(self, browser, query="", as_link=False, directory=None):
        browser.open(f"file://{self.path}{query}", as_link=as_link)
        program = browser.js("return window.kzrBuild ? kzrBuild.program : null;")
        assert program and program.startswith("blob:"), f"the file runs {program!r}, not the program it holds"
        return None


def on_file(check):
    def run(context):
        return check(FileContext(context))
    run.__doc__ = check.__doc__
    return run


def checks(served):
    """The file's checks by name, made from the served page's checks `served` (by name)."""
    return {f"file-{name}": on_file(served[name]) for name in FILE_CHECKS}
