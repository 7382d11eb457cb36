"""A small client of the browser's DevTools protocol over --remote-debugging-pipe.

    with Browser(chromium, profile_dir) as browser:
        page = browser.open_page("file:///tmp/report.html")   # waits for the load event
        value = page.evaluate("document.title")                 # awaits promises, returns JSON
        png = page.command("Page.captureScreenshot", format="png")["data"]

The browser reads commands from its fd 3 and writes replies and events to its fd 4, each a
JSON text ended by a NUL byte. Every wait has a deadline, so a stuck browser fails the test
instead of hanging it.
"""

import fcntl
import json
import os
import select
import subprocess
import time

TIMEOUT = float(os.environ.get("BROWSER_TIMEOUT", "30"))

# Quiet, offline and with nothing kept between runs.
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe", "--window-size=1100,800", "--hide-scrollbars"]


class ProtocolError(AssertionError):
    pass


class Browser:
    def __init__(self, program, profile_dir, log_path=os.devnull):
        self.program = program
        self.profile_dir = profile_dir
        self.log_path = log_path
        self.next_id = 0
        self.events = []
        self.pending = b""

    def __enter__(self):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Above 4, so that placing one end on 3 or 4 cannot overwrite the other.
        for name in ("to_browser_r", "from_browser_w"):
            fd = locals()[name]
            moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
            os.close(fd)
            if name == "to_browser_r":
                to_browser_r = moved
            else:
                from_browser_w = moved

        def child_fds():  # the protocol's fixed descriptors in the browser
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        flags = FLAGS + [f"--user-data-dir={self.profile_dir}"]
        if os.geteuid() == 0:  # the sandbox refuses to start as root
            flags.append("--no-sandbox")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([self.program] + flags + ["about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, preexec_fn=child_fds,
                                        pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        return self

    def __exit__(self, *exc):
        try:
            if self.process.poll() is None:
                self.send("Browser.close", wait=False)
                self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired, ProtocolError):
            pass
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            os.close(self.to_browser)
            os.close(self.from_browser)
            self.log.close()

    def _read_message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise ProtocolError(f"the browser ended (status {self.process.poll()})")
                self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, wait=True, **params):
        """Sends a command and returns its result; an error reply raises ProtocolError."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        if not wait:
            return None
        deadline = time.monotonic() + TIMEOUT
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") != self.next_id:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise ProtocolError(f"{method}: {reply['error']}")
            return reply.get("result", {})

    def wait_event(self, method, session=None):
        deadline = time.monotonic() + TIMEOUT
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def open_page(self, url):
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        session = self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        page = Page(self, session)
        page.command("Page.enable")
        page.command("Runtime.enable")
        page.command("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired", session)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def command(self, method, **params):
        return self.browser.send(method, session=self.session, **params)

    def evaluate(self, expression):
        """The JSON value of `expression`; a thrown exception raises ProtocolError."""
        result = self.command("Runtime.evaluate", expression=expression, awaitPromise=True,
                              returnByValue=True)
        if "exceptionDetails" in result:
            raise ProtocolError(f"script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def events(self, method):
        return [e for e in self.browser.events
                if e.get("method") == method and e.get("sessionId") == self.session]
