#!/usr/bin/python3
"""End to end in Debian's Chromium: a page served by quen-server loads the
page library; the extension and the bridge come from the project's own
Linux install step into the test profile; the user's two files are picked
in the bridge's file dialog (answered over the accessibility bus), uploaded
through the real module, one is downloaded again; every file is compared by
hash and the server's reports are read. Then the refusals: a job naming a
path, a site that is not allowed, a bridge that is not installed, each with
its error in the page and nothing sent. One browser start serves all.

Run inside scripts/private-desktop and tools/quen-host/a11y-session.sh
(the ctest entry does). /usr/bin/python3: Debian's websocket and pyatspi.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import pyatspi
import websocket
from gi.repository import GLib

LIMIT_S = 60


def log(text):
    print(text, flush=True)


def wait_for(what, check, limit=LIMIT_S, step=0.1):
    end = time.monotonic() + limit
    while True:
        try:
            value = check()
        except GLib.GError:
            # The dialog rebuilt its tree while it was read: read it again.
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Server:
    """quen-server on a free port, serving the page, uploads, downloads and reports."""

    def __init__(self, program, work, web):
        self.store = os.path.join(work, "store")
        self.files = os.path.join(work, "served")
        self.reports = os.path.join(work, "reports.jsonl")
        self.log = os.path.join(work, "requests.jsonl")
        os.makedirs(self.files)
        out = open(os.path.join(work, "server.out"), "w+")
        self.proc = subprocess.Popen([program, "--port", "0", "--root", self.store, "--files", self.files,
                                      "--web", web, "--reports", self.reports, "--log", self.log],
                                     stdout=out, stderr=subprocess.STDOUT)
        def address():
            out.seek(0)
            for line in out.read().splitlines():
                if line.startswith("listening on "):
                    return line.split()[-1]
            return None
        self.address = wait_for("quen-server", address, 10)
        self.port = self.address.split(":")[1]

    def module_requests(self):
        """The requests the module made (the bridge's user agent), not the browser's."""
        if not os.path.exists(self.log):
            return []
        lines = [json.loads(l) for l in open(self.log, encoding="utf-8") if l.strip()]
        return [r for r in lines if r.get("headers", {}).get("User-Agent") == "QuendalBridge/1.0"]

    def report_actions(self):
        if not os.path.exists(self.reports):
            return []
        actions = []
        for line in open(self.reports, encoding="utf-8"):
            fields = dict(json.loads(line)["fields"])
            actions.append((fields.get("_action", ""), fields.get("_quenul_filename", fields.get("_quendl_filename", ""))))
        return actions

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Browser:
    """Chromium driven over the DevTools protocol: one start for every case."""

    def __init__(self, profile, extension, env=None):
        args = ["/usr/bin/chromium", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--user-data-dir=" + profile, "--load-extension=" + extension,
                "--disable-extensions-except=" + extension, "--remote-debugging-port=0",
                "--remote-allow-origins=*", "--headless=new", "--window-size=640,560", "about:blank"]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "w"), env=env)
        port_file = os.path.join(profile, "DevToolsActivePort")
        port = wait_for("DevTools port", lambda: os.path.exists(port_file) and open(port_file).read().split("\n")[0], 30)
        pages = wait_for("a page", lambda: [t for t in json.load(urllib.request.urlopen(
            "http://127.0.0.1:%s/json/list" % port)) if t["type"] == "page"], 30)
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=LIMIT_S)
        self.next = 0

    def call(self, method, **params):
        self.next += 1
        self.ws.send(json.dumps({"id": self.next, "method": method, "params": params}))
        while True:
            answer = json.loads(self.ws.recv())
            if answer.get("id") == self.next:
                if "error" in answer:
                    raise AssertionError("%s: %s" % (method, answer["error"]))
                return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, url):
        """Loads a page and waits until its library has found the extension and greeted the bridge, or not."""
        self.call("Page.navigate", url=url)
        return wait_for("the page's greeting", lambda: self.evaluate(
            "document.readyState === 'complete' && document.body && document.body.dataset.connected || ''"))

    def screenshot(self, path):
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"]))

    def stop(self):
        self.ws.close()
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def accessible_apps(name):
    desktop = pyatspi.Registry.getDesktop(0)
    return [app for app in desktop if app is not None and app.name == name]


def find(node, predicate, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if predicate(node):
            return node
        for child in node:
            found = find(child, predicate, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while being walked
        return None
    return None


def label(node):
    return (node.name or "").replace("_", "")


def press(app_name, button, window=None):
    """Presses a showing push button of the program by its label, as assistive tools do."""
    def lookup():
        for app in accessible_apps(app_name):
            for frame in app:
                if window and not (frame.name or "").startswith(window):
                    continue
                found = find(frame, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and label(n) == button and
                             n.getState().contains(pyatspi.STATE_SHOWING) and
                             n.getState().contains(pyatspi.STATE_SENSITIVE))
                if found is not None:
                    return found
        return None
    node = wait_for("button %s of %s" % (button, app_name), lookup)
    node.queryAction().doAction(0)


def choose_files(folder, names):
    """Answers the bridge's file dialog as a user would: the folder typed
    into its location entry (Ctrl+L), the files selected in its list, Open
    pressed."""
    title = "Choose the files to send"

    def dialog():
        for app in accessible_apps("quen-bridge"):
            found = find(app, lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and n.name == title and
                         n.getState().contains(pyatspi.STATE_SHOWING))
            if found is not None:
                return found
        return None
    chooser = wait_for("the bridge's file dialog", dialog)
    wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
                         capture_output=True, text=True, check=True).stdout.split()[0]

    def rows():
        table = find(chooser, lambda n: n.getRole() == pyatspi.ROLE_TABLE and
                     n.getState().contains(pyatspi.STATE_SHOWING))
        if table is None:
            return None
        grid = table.queryTable()
        found = {}
        for row in range(grid.nRows):
            cell = grid.getAccessibleAt(row, 0)
            for part in [cell] + list(cell or []):
                if part is not None and part.name in names:
                    found[part.name] = row
        return (grid, found) if len(found) == len(names) else None

    # Keys typed before the dialog has the focus are lost: type again until
    # the folder shows.
    for _ in range(5):
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)
        subprocess.run(["xdotool", "key", "--window", wid, "ctrl+l"], check=False)
        time.sleep(0.3)
        subprocess.run(["xdotool", "type", "--delay", "20", folder.rstrip("/") + "/"], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        try:
            grid, found = wait_for("the files in the dialog's list", rows, 5)
            break
        except AssertionError:
            continue
    else:
        raise AssertionError("the file dialog never showed " + folder)
    # A dialog opened again may have a row selected already.
    wanted = set(found[name] for name in names)
    for row in grid.getSelectedRows():
        if row not in wanted:
            grid.removeRowSelection(row)
    for row in wanted:
        grid.addRowSelection(row)
    wait_for("the selection", lambda: set(grid.getSelectedRows()) == wanted, 5)
    press("quen-bridge", "Open")

def beside(browser, title, path):
    """The page (headless, so taken by the browser) and the module's window
    (taken from the display) side by side in one picture."""
    time.sleep(1.5)
    page, window = path + ".page.png", path + ".window.png"
    browser.screenshot(page)
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title.replace("+", "\\+")],
                         capture_output=True, text=True).stdout.split()
    if wid:
        subprocess.run(["import", "-window", wid[0], window], check=True)
        subprocess.run(["/usr/bin/convert", page, "(", window, "-background", "#d0d0d0", "-gravity", "west",
                        "-splice", "12x0", ")", "-background", "#d0d0d0", "-gravity", "north", "+append", path],
                       check=True)
        os.remove(window)
    else:
        shutil.copy(page, path)
    os.remove(page)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder (its src/app holds the programs)")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--shots", help="save screenshots here: the page beside the module's window")
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    build = os.path.abspath(args.build)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="quen-browser-")
    server = browser = None
    try:
        # The page and the library, as a site serves them.
        web = os.path.join(work, "web")
        os.makedirs(web)
        shutil.copy(os.path.join(source, "tests", "browser", "page.html"), web)
        shutil.copy(os.path.join(source, "web", "lib", "quendal-transfer.js"), web)
        server = Server(os.path.join(build, "tools", "quen-server", "quen-server"), work, web)
        allowed = "http://127.0.0.1:" + server.port
        other = "http://localhost:" + server.port  # same server, another origin

        # The user's files, and the folder the user chose for downloads
        # (the download module's remembered folder).
        mine = os.path.join(work, "my files")
        downloads = os.path.join(work, "downloads")
        os.makedirs(mine)
        os.makedirs(downloads)
        names = ["여름 사진.jpg", "report.bin"]
        with open(os.path.join(mine, names[0]), "wb") as f:
            f.write(os.urandom(300 * 1024))
        with open(os.path.join(mine, names[1]), "wb") as f:
            f.write(os.urandom(5 * 1024 * 1024 + 17))
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "quendal"))
        with open(os.path.join(config, "quendal", "QuenDL5.conf"), "w") as f:
            f.write("DownFolder_hb_Vela=%s\n" % downloads)

        profile = os.path.join(work, "profile")
        install = [os.path.join(source, "scripts", "install-bridge"), "--build", build,
                   "--prefix", os.path.join(work, "installed"), "--chromium-profile", profile, "--origin", allowed]
        subprocess.run(install, check=True, stdout=subprocess.DEVNULL)

        env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=os.path.join(work, "home"),
                   GTK_A11Y="atspi")
        env.pop("NO_AT_BRIDGE", None)
        os.makedirs(env["HOME"])
        browser = Browser(profile, os.path.join(profile, "QuendalExtension"), env=env)
        log("browser up after %.1f s" % (time.monotonic() - started))

        # 1. Pick two files, upload them.
        assert browser.open(allowed + "/web/page.html") == "yes", "the page did not reach the bridge"
        browser.evaluate("window.picking = flow.pick(); 1")
        choose_files(mine, names)
        picked = browser.evaluate("window.picking")
        assert picked["ok"], picked
        assert sorted(f["name"] for f in picked["value"]) == sorted(names), picked
        assert all(len(f["token"]) == 32 and "path" not in f for f in picked["value"]), picked
        sent = browser.evaluate("flow.upload(location.origin)")
        assert sent["ok"] and sent["value"]["product"] == "QuenUL" and sent["value"]["files"] == 2, sent
        if args.shots:
            beside(browser, "QuenUL+", os.path.join(args.shots, "browser-upload-ready.png"))
        press("quenmodule", "Start")
        wait_for("the upload's reports", lambda: ("_quenul_complete_all", "") in [
            (a, "") for a, _ in server.report_actions()], 120)
        for n in names:
            stored = os.path.join(server.store, "from-browser", n)
            assert sha256(stored) == sha256(os.path.join(mine, n)), n
        log("uploaded: both files exact; reports: %s" % [a for a, _ in server.report_actions()])
        if args.shots:
            beside(browser, "QuenUL+", os.path.join(args.shots, "browser-upload-done.png"))
            log("screenshots: %s/browser-upload-{ready,done}.png" % args.shots)

        # 2. Download one of them into the user's folder.
        shutil.copy(os.path.join(mine, names[1]), server.files)
        got = browser.evaluate("flow.download({files: [{url: location.origin + '/files/%s', name: '%s', size: %d}],"
                               " completeUrl: location.origin + '/report'})"
                               % (names[1], names[1], os.path.getsize(os.path.join(mine, names[1]))))
        assert got["ok"] and got["value"]["product"] == "QuenDL", got
        press("quenmodule", "Start", window="QuenDL")
        target = os.path.join(downloads, names[1])
        wait_for("the download's reports", lambda: any(a == "_quendl_complete_all" for a, _ in server.report_actions()), 120)
        assert sha256(target) == sha256(os.path.join(mine, names[1])), "the downloaded file differs"
        log("downloaded: exact")
        status = browser.evaluate("flow.status()")
        assert status["value"]["upload"] == "running" and status["value"]["download"] == "running", status
        closed = browser.evaluate("flow.close()")
        assert closed["ok"], closed
        # Asked to quit, each module goes once its reports are sent.
        wait_for("the modules' end", lambda: not accessible_apps("quenmodule"))

        # 3. Refusals: each a clear error in the page, and nothing sent.
        before = len(server.module_requests())
        assert before > 0, "the module's requests are not told apart from the browser's"
        assert browser.open(allowed + "/web/page.html") == "yes"
        browser.evaluate("window.picking = flow.pick(); 1")
        choose_files(mine, names[:1])
        assert browser.evaluate("window.picking")["ok"]
        refused = browser.evaluate("flow.uploadJob({action: location.origin + '/upload', files: [{path: '/etc/passwd'}]})")
        assert refused["code"] == "path-not-allowed" and refused["field"] == "job.files[0].path", refused
        assert refused["text"]["ko"], refused
        assert browser.evaluate("document.getElementById('error').dataset.code") == "path-not-allowed"

        assert browser.open(other + "/web/page.html") == "origin-not-allowed"
        text = browser.evaluate("document.getElementById('error').textContent")
        assert "may not use" in text, text

        subprocess.run(install + ["--uninstall"], check=True, stdout=subprocess.DEVNULL)
        assert browser.open(allowed + "/web/page.html") == "bridge-missing"
        assert len(server.module_requests()) == before, server.module_requests()[before:]
        assert not [a for a in accessible_apps("quenmodule")], "a module was started"
        log("refused: a path, another site, a missing bridge; nothing sent")
        log("browser-e2e: %.1f s in all" % (time.monotonic() - started))
        return 0
    finally:
        if browser:
            browser.stop()
        if server:
            server.stop()
        if os.environ.get("QUEN_KEEP_WORK"):
            log("work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
