"""The one-thread build, through the served page's own checks: kzr-morvath.html
opened as a file (file://, nothing loosened but autoplay), and the page served
without the isolation headers where no service worker can isolate it. Each
check first makes sure the page runs the one-thread build."""
import os

from browser import Server

ONE_FILE = "kzr-morvath.html"
# Of the served page's checks, those that apply to a file (its start where
# sound is refused needs a page's own navigation, which a file refuses; a file
# has no headers to do without).
FILE_CHECKS = ("frames", "music", "escape", "click", "f12", "other-keys", "hidden", "no-sound")
SERVED_CHECKS = ("frames", "music", "escape")


def assert_one_thread(browser, program):
    build = browser.js("return [window.crossOriginIsolated, window.kzrBuild ? kzrBuild.program : null];")
    assert build[0] is False and build[1] is not None and program(build[1]), \
        f"the page runs {build[1]!r} (cross-origin isolated: {build[0]}), not the one-thread build"


class OneThreadContext:
    """A context of the served page's checks (run-web-tests' Context) in which the page runs the one-thread build."""

    browser_options = {}
    isolated = False

    def __init__(self, context):
        self.args = context.args
        self.engine = context.engine
        self.tools = context.tools


class FileContext(OneThreadContext):
    """Opens kzr-morvath.html from the served page's folder as a file."""

    ways = ((True, "as a file"),)

    def __init__(self, context):
        super().__init__(context)
        self.path = os.path.join(os.path.abspath(context.args.dir), ONE_FILE)
        if not os.path.isfile(self.path):
            raise AssertionError(f"{self.path} is missing: build the web preset")

    def page(self, browser, query="", plain=False, as_link=False, directory=None):
        browser.open(f"file://{self.path}{query}", as_link=as_link)
        assert_one_thread(browser, lambda program: program.startswith("blob:"))
        return None


class UnisolatedContext(OneThreadContext):
    """Serves the page without the headers to a browser with no service workers, which cannot add them."""

    browser_options = {"service_workers": False}
    ways = ((True, "without the headers"),)

    def page(self, browser, query="", plain=False, as_link=False, directory=None):
        server = Server(self.args.dir, plain=True)
        try:
            browser.open(server.url + query, as_link=as_link)
            assert_one_thread(browser, lambda program: program == "kzr-one-thread.js")
        except BaseException:
            server.close()
            raise
        return server


def on(make_context, check):
    def run(context):
        return check(make_context(context))
    run.__doc__ = check.__doc__
    return run


def checks(served):
    """The one-thread checks by name, made from the served page's checks `served` (by name)."""
    named = {f"file-{name}": on(FileContext, served[name]) for name in FILE_CHECKS}
    named.update({f"one-thread-{name}": on(UnisolatedContext, served[name]) for name in SERVED_CHECKS})
    return named
