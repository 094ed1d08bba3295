#!/usr/bin/env python3
"""Drives Debian's headless Chromium over the DevTools protocol, for the tests that see a page as its
people do: open it, click a link and follow it, read the DOM, measure its width, take a screenshot.
Python's standard library only: the websocket is made by hand.

    python3 cdp.py [--browser PATH] [--width 1280] [--height 900] [--timeout SECONDS] STEPS.json

STEPS.json is a list of steps, each an object with "do" and its arguments:
    {"do": "open", "url": U}             navigate and wait for the page's load event
    {"do": "click", "selector": S}       click the first element S matches, as a mouse does, and wait
                                         for the page it leads to to load
    {"do": "html"} / {"do": "html", "selector": S}   the outerHTML of the document or of S's first match
    {"do": "eval", "expression": E}      the value of a script expression (a promise is awaited)
    {"do": "screenshot", "file": F}      the window as a PNG written to F
    {"do": "width"}                      the document's scroll width against the window's
Each step's result is an object: "url" (the page's after the step) and, by step, "html", "value",
"file"/"width"/"height" (of the PNG), or "scrollWidth"/"clientWidth"/"scrolls" (the page scrolls sideways).
Prints one JSON object: {"ok": true, "results": [...]}, or {"ok": false, "error": TEXT, "results": [the
steps done]} with exit code 1. Every wait is on an event (the port file, a response, load, navigation)
and ends at --timeout seconds (60 each; generous for a busy 2-core machine).
"""
import argparse
import base64
import hashlib
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

BROWSER = "/usr/bin/chromium-headless-shell"


class Failed(Exception):
    pass


class WebSocket:
    """A websocket client of text messages over a plain TCP connection (RFC 6455): frames from the
    client masked, from the server not, fragmented messages joined, pings answered."""

    def __init__(self, host, port, path, timeout):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (path, host, port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise Failed("the browser closed the connection during the handshake")
            head += chunk
        head, self.buffer = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode())
                                  .digest()).decode()
        fields = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
        if " 101 " not in lines[0] + " " or fields.get("sec-websocket-accept") != accept:
            raise Failed("no websocket handshake: " + lines[0])

    def _exactly(self, n, deadline):
        while len(self.buffer) < n:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(1 << 20)
            except socket.timeout:
                raise Failed("timed out waiting for the browser")
            if not chunk:
                raise Failed("the browser closed the connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def _frame(self, opcode, payload):
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def send(self, text):
        self._frame(0x1, text.encode())

    def receive(self, deadline):
        """The next whole text message."""
        message = b""
        while True:
            b0, b1 = self._exactly(2, deadline)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exactly(2, deadline))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exactly(8, deadline))[0]
            mask = self._exactly(4, deadline) if b1 & 0x80 else None
            payload = self._exactly(n, deadline)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = b0 & 0x0F
            if opcode == 0x8:
                raise Failed("the browser closed the websocket")
            if opcode == 0x9:
                self._frame(0xA, payload)
                continue
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if b0 & 0x80:
                    return message.decode()


class Browser:
    """One headless browser with one page, in a profile folder of its own that goes with it."""

    def __init__(self, binary, width, height, timeout):
        self.timeout, self.next_id, self.events = timeout, 0, []
        self.profile = tempfile.mkdtemp(prefix="quindrel-cdp-")
        self.log = open(os.path.join(self.profile, "browser.log"), "wb")
        self.process = subprocess.Popen(
            [binary, "--remote-debugging-port=0", "--user-data-dir=" + self.profile, "--no-sandbox",
             "--disable-gpu", "--hide-scrollbars", "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking", "--mute-audio",
             "--window-size=%d,%d" % (width, height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, env=dict(os.environ, HOME=self.profile))
        self.ws = None

    def connect(self, width, height):
        """Connects to the started browser and opens its page in a window of that size."""
        port, path = self._active_port()
        self.ws = WebSocket("127.0.0.1", port, path, self.timeout)
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for method in ("Page.enable", "Runtime.enable"):
            self.command(method, session=True)
        self.command("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=True)

    def _active_port(self):
        """The port and path the browser listens on, from DevToolsActivePort in its profile, which it
        writes once it listens. The file's appearance is the event; the browser's exit ends the wait."""
        name = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failed("the browser ended with %s before it listened: %s" % (self.process.returncode, self._log()))
            try:
                with open(name) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[0].isdigit() and lines[1].startswith("/"):
                    return int(lines[0]), lines[1]
            except FileNotFoundError:
                pass
            time.sleep(0.02)  # a poll of the file between checks, not a wait for a guessed duration
        raise Failed("the browser did not listen within %d s: %s" % (self.timeout, self._log()))

    def _log(self):
        try:
            with open(os.path.join(self.profile, "browser.log"), "rb") as f:
                return f.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def command(self, method, params=None, session=False):
        """Sends a command and returns its result; the events that come before the answer are kept."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        deadline = time.monotonic() + self.timeout
        while True:
            m = json.loads(self.ws.receive(deadline))
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise Failed("%s: %s" % (method, m["error"].get("message")))
                return m.get("result", {})
            if "method" in m:
                self.events.append(m)

    def wait_event(self, method, matches=lambda params: True):
        """Waits for the next event of that name whose parameters match, kept or to come; the events before
        it are dropped, so that a later wait sees only what came after."""
        deadline = time.monotonic() + self.timeout
        while True:
            while self.events:
                m = self.events.pop(0)
                if m.get("method") == method and m.get("sessionId") == self.session and matches(m.get("params", {})):
                    return m["params"]
            try:
                self.events.append(json.loads(self.ws.receive(deadline)))
            except Failed as e:
                raise Failed("waiting for %s: %s" % (method, e))

    def evaluate(self, expression):
        r = self.command("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                         session=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise Failed("the script failed: %s" % d.get("exception", {}).get("description", d.get("text")))
        return r["result"].get("value")

    def close(self):
        if self.ws is not None:
            try:
                self.ws.send(json.dumps({"id": self.next_id + 1, "method": "Browser.close"}))
            except (Failed, OSError):
                pass
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def main_frame(params):
    return "parentId" not in params["frame"]


def step_open(b, step):
    r = b.command("Page.navigate", {"url": step["url"]}, session=True)
    if r.get("errorText"):
        raise Failed("cannot open %s: %s" % (step["url"], r["errorText"]))
    if "loaderId" in r:  # a new document, not a move within this one
        b.wait_event("Page.frameNavigated", lambda p: main_frame(p) and p["frame"].get("loaderId") == r["loaderId"])
        b.wait_event("Page.loadEventFired")
    return {}


# The element's centre in the window once it is scrolled into view, or null when nothing matches.
CENTRE = """(() => { const e = document.querySelector(%s); if (!e) return null;
  e.scrollIntoView({block: 'center', inline: 'center'}); const r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2]; })()"""


def step_click(b, step):
    at = b.evaluate(CENTRE % json.dumps(step["selector"]))
    if at is None:
        raise Failed("nothing matches %s" % step["selector"])
    mouse = {"x": at[0], "y": at[1], "button": "left", "clickCount": 1}
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        b.command("Input.dispatchMouseEvent", dict(mouse, type=kind), session=True)
    b.wait_event("Page.frameNavigated", main_frame)
    b.wait_event("Page.loadEventFired")
    return {}


def step_html(b, step):
    if "selector" not in step:
        return {"html": b.evaluate("document.documentElement.outerHTML")}
    html = b.evaluate("(() => { const e = document.querySelector(%s); return e ? e.outerHTML : null; })()"
                      % json.dumps(step["selector"]))
    if html is None:
        raise Failed("nothing matches %s" % step["selector"])
    return {"html": html}


def step_eval(b, step):
    return {"value": b.evaluate(step["expression"])}


def step_screenshot(b, step):
    png = base64.b64decode(b.command("Page.captureScreenshot", {"format": "png"}, session=True)["data"])
    with open(step["file"], "wb") as f:
        f.write(png)
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise Failed("the screenshot is no PNG")
    width, height = struct.unpack(">II", png[16:24])
    return {"file": step["file"], "width": width, "height": height}


def step_width(b, step):
    scroll, client = b.evaluate("[document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    return {"scrollWidth": scroll, "clientWidth": client, "scrolls": scroll > client}


STEPS = {"open": step_open, "click": step_click, "html": step_html, "eval": step_eval,
         "screenshot": step_screenshot, "width": step_width}


def run(args, steps):
    results = []
    browser = None
    try:
        browser = Browser(args.browser, args.width, args.height, args.timeout)
        browser.connect(args.width, args.height)
        for n, step in enumerate(steps):
            action = STEPS.get(step.get("do"))
            if action is None:
                raise Failed("step %d: no such step %r" % (n + 1, step.get("do")))
            try:
                result = action(browser, step)
            except (Failed, KeyError, OSError) as e:
                raise Failed("step %d (%s): %s" % (n + 1, step["do"], e))
            result["url"] = browser.evaluate("location.href")
            results.append(result)
        return {"ok": True, "results": results}
    except (Failed, OSError) as e:
        return {"ok": False, "error": str(e), "results": results}
    finally:
        if browser is not None:
            browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--browser", default=BROWSER)
    parser.add_argument("--width", type=int, default=1280)
    parser.add_argument("--height", type=int, default=900)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("steps")
    args = parser.parse_args()
    with open(args.steps) as f:
        steps = json.load(f)
    out = run(args, steps)
    print(json.dumps(out))
    return 0 if out["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
