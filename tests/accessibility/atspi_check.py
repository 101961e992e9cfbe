#!/usr/bin/python3
"""Velm's window as a screen reader meets it, read over AT-SPI.

Starts a virtual X display, the accessibility bus and `velm --demo` (on the private session bus
this script runs under: dbus-run-session), then:

  tree    walks the accessibility tree of every tab and of the Workflow and Settings sheets and
          fails on a shown control that takes the focus but has no name, and on a list row
          without text;
  deploy  deploys the demo's preset through accessible names only: presses
          "Execute 1-Click Pipeline" through the action interface, waits for the run's record
          in the console, and finds one more row of the project on the History tab.

usage: atspi_check.py <velm executable> tree|deploy
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Gaps of the browser screens that are known and not yet fixed, by screen: each entry is the
# description this script prints for a finding ("<role> '<name>' in <context>"). An entry that no
# longer matches anything is reported, so the list shrinks as the screens are fixed.
KNOWN_BROWSER_GAPS = {
    "Bitbucket": [],
    "Jira": [],
    "Jenkins": [],
    "History & Audit": [],
}

TABS = ["Workflow", "Bitbucket", "Jira", "Jenkins", "History & Audit", "Settings & Status"]
# The sheets opened by a button on a tab, and the button that closes each.
SHEETS = {
    "Workflow": [("Add Preset", "Cancel"), ("Test Probe", "Done"), ("Preview Changes", "Close"),
                 ("Check for updates", "Close")],
    "Settings & Status": [("Export Presets (.json)", "Done"), ("Import Presets (.json)", "Cancel")],
}
# Rows read per list: enough to see what the rows say, few enough to keep the walk short.
ROWS_PER_LIST = 40
ROW_ROLES = {"list item", "table cell", "tree item"}
LIST_ROLES = {"list", "table", "tree", "tree table"}
STARTUP_SECONDS = 90
SETTLE_SECONDS = 30
DEPLOY_SECONDS = 240


def log(*parts):
    print(*parts, flush=True)


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def passed(self):
        return time.monotonic() > self.end


def wait_until(what, condition, seconds, interval=0.25):
    deadline = Deadline(seconds)
    while True:
        value = condition()
        if value:
            return value
        if deadline.passed():
            raise RuntimeError("gave up waiting for " + what)
        time.sleep(interval)


def wait_until_or_none(condition, seconds):
    try:
        return wait_until("", condition, seconds, interval=0.1)
    except RuntimeError:
        return None


class Session:
    """The display, the accessibility bus and the application, ended in reverse order."""

    def __init__(self, velm):
        self.processes = []
        self.work = tempfile.mkdtemp(prefix="velm-atspi-")
        self.env = dict(os.environ)
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            NO_AT_BRIDGE="0",
        )
        self.env.pop("QT_FATAL_WARNINGS", None)
        self.start_display()
        self.start_bus()
        log("starting", velm, "--demo")
        self.velm_log = open(os.path.join(self.work, "velm.log"), "w+")
        self.velm = self.start([velm, "--demo"], stdout=self.velm_log, stderr=subprocess.STDOUT)

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def start_display(self):
        # Another process may take the display Xvfb picked first: then it ends, and a second try
        # picks another.
        for _ in range(5):
            read_end, write_end = os.pipe()
            xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end, "rb") as reader:
                number = reader.readline().decode().strip()
            socket = "/tmp/.X11-unix/X" + number
            if number and wait_until_or_none(lambda: xvfb.poll() is not None or os.path.exists(socket), 10) \
                    and xvfb.poll() is None:
                self.env["DISPLAY"] = ":" + number
                os.environ["DISPLAY"] = self.env["DISPLAY"]
                log("virtual display", self.env["DISPLAY"])
                return
        raise RuntimeError("Xvfb did not start")

    def start_bus(self):
        launcher = next((path for path in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                         if os.access(path, os.X_OK)), None)
        if not launcher:
            raise RuntimeError("at-spi-bus-launcher is not installed (package at-spi2-core)")
        self.start([launcher], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        from gi.repository import Gio, GLib

        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def has_owner():
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                  Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        wait_until("the accessibility bus", has_owner, 30)

    def velm_output(self):
        self.velm_log.flush()
        self.velm_log.seek(0)
        return self.velm_log.read()[-4000:]

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # The test suite keeps the throw-away homes for its scan for leaked secrets.
        if not os.environ.get("VELM_KEEP_TEST_HOMES"):
            shutil.rmtree(self.work, ignore_errors=True)


# ---- reading the tree ----

# Imported once the display and the accessibility bus are up: it finds the bus when loaded.
pyatspi = None


def role(node):
    return node.getRoleName()


def states(node):
    return node.getState()


def showing(node):
    state = states(node)
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def children(node):
    try:
        return [child for child in node if child is not None]
    except Exception:
        return []


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Velm":
            return app
    return None


def walk(node, visit, depth=0):
    if depth > 60:
        return
    visit(node)
    if role(node) in LIST_ROLES:
        kids = children(node)[:ROWS_PER_LIST * 4]
    else:
        kids = children(node)
    for child in kids:
        walk(child, visit, depth + 1)


def find(root, wanted_role, name, only_showing=True):
    found = []

    def visit(node):
        if role(node) == wanted_role and node.name == name and (not only_showing or showing(node)):
            found.append(node)

    walk(root, visit)
    return found[0] if found else None


def find_named(root, wanted_role, prefix):
    found = []

    def visit(node):
        if role(node) == wanted_role and node.name.startswith(prefix) and showing(node):
            found.append(node)

    walk(root, visit)
    return found[0] if found else None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "toggle"):
            action.doAction(i)
            return
    raise RuntimeError("%s '%s' has no press action" % (role(node), node.name))


def context(node):
    """Where a nameless node is: its role path up to the nearest named ancestor."""
    path = []
    parent = node.parent
    while parent is not None and role(parent) not in ("application",):
        if parent.name:
            path.append("%s '%s'" % (role(parent), parent.name))
            break
        path.append(role(parent))
        parent = parent.parent
    return " < ".join(path)


def describe(node):
    return "%s '%s' in %s" % (role(node), node.name, context(node))


def row_text(node):
    if node.name:
        return node.name
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return ""


def choices(combo):
    """The texts of a combo box's entries (its popup list)."""
    return {item.name for child in children(combo) for item in children(child)}


def labelled(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            if any(target is not None and target.name.strip() for target in targets):
                return True
    return False


def gaps(root):
    """The shown controls that take the focus without a name (or a choice named by its value
    alone); the list rows without text."""
    found = []

    def visit(node):
        kind = role(node)
        if kind in ROW_ROLES:
            parent = node.parent
            if parent is not None and showing(parent) and not row_text(node).strip():
                found.append(describe(node))
            return
        if not showing(node):
            return
        if not states(node).contains(pyatspi.STATE_FOCUSABLE):
            return
        if not node.name.strip():
            found.append(describe(node))
        elif kind == "combo box" and node.name in choices(node) and not labelled(node):
            # On Linux Qt names a combo box by its value and reads its label through the
            # labelled-by relation: without one the reader never says what is chosen.
            found.append(describe(node) + " (named only by its value)")

    walk(root, visit)
    return found


def census(root):
    """How much a walk saw: shown focusable controls, and list rows."""
    counts = [0, 0]

    def visit(node):
        if role(node) in ROW_ROLES:
            counts[1] += 1
        elif showing(node) and states(node).contains(pyatspi.STATE_FOCUSABLE):
            counts[0] += 1

    walk(root, visit)
    return tuple(counts)


def settle(app):
    """Waits until the tree stops changing (a screen loads its lists after it is shown)."""
    last = None
    deadline = Deadline(SETTLE_SECONDS)
    stable = 0
    while not deadline.passed():
        count = []
        walk(app, lambda node: count.append(1))
        if len(count) == last:
            stable += 1
            if stable >= 2:
                return
        else:
            stable = 0
        last = len(count)
        time.sleep(0.5)


def window(app):
    return wait_until("the main window", lambda: find(app, "frame", "Velm (demo)", only_showing=False), 30)


def switch_to(app, tab):
    node = wait_until("the page tab " + tab, lambda: find(window(app), "page tab", tab), 30)
    press(node)
    wait_until(tab + " selected", lambda: states(node).contains(pyatspi.STATE_SELECTED), 30)
    settle(app)


def dialogs(app):
    return [node for node in children(app) if role(node) == "dialog" and showing(node)]


# ---- the checks ----

def check_tree(app):
    failures = []
    stale = []
    for tab in TABS:
        switch_to(app, tab)
        found = gaps(window(app))
        known = KNOWN_BROWSER_GAPS.get(tab, [])
        for sheet_button, close_button in SHEETS.get(tab, []):
            opener = wait_until("the button " + sheet_button, lambda: find(window(app), "push button", sheet_button), 30)
            press(opener)
            sheet = wait_until("the sheet of " + sheet_button, lambda: dialogs(app), 30)[0]
            settle(app)
            if not sheet.name.strip():
                found.append("the sheet of '%s' has no name" % sheet_button)
            found += ["sheet '%s': %s" % (sheet.name, gap) for gap in gaps(sheet)]
            log("  sheet %-28s %3d focusable controls" % ("'%s'" % sheet.name, census(sheet)[0]))
            closer = find(sheet, "push button", close_button)
            if closer is None:
                failures.append("%s: the sheet '%s' has no button '%s'" % (tab, sheet.name, close_button))
                continue
            press(closer)
            wait_until("the sheet to close", lambda: not dialogs(app), 30)
        for gap in found:
            if gap in known:
                log("known gap   [%s] %s" % (tab, gap))
            else:
                failures.append("[%s] %s" % (tab, gap))
        stale += ["[%s] %s" % (tab, entry) for entry in known if entry not in found]
        controls, rows = census(window(app))
        log("checked %-18s %3d focusable controls, %3d list rows read, %d finding(s)"
            % (tab, controls, rows, len(found)))
    for entry in stale:
        log("allow-list entry no longer found (remove it): " + entry)
    for failure in failures:
        log("FAIL " + failure)
    return not failures and not stale


def history_rows(app, project):
    """The deployment rows of `project` on the History tab: "<project>, <zone>, <status>, …"."""
    switch_to(app, "History & Audit")
    rows = []

    def visit(node):
        if role(node) in ROW_ROLES and row_text(node).startswith(project + ", "):
            rows.append(row_text(node))

    walk(window(app), visit)
    return rows


def console_lines(app):
    console = find(window(app), "list", "Live Orchestration Console")
    return [row_text(row) for row in children(console)] if console else []


def check_deploy(app):
    switch_to(app, "Workflow")
    summary = wait_until("the summary's project", lambda: find_named(window(app), "label", "Project: "), 30)
    project = summary.name[len("Project: "):]
    log("deploying", project)
    before = history_rows(app, project)
    switch_to(app, "Workflow")
    execute = wait_until("Execute 1-Click Pipeline",
                         lambda: find(window(app), "push button", "Execute 1-Click Pipeline"), 30)
    press(execute)
    saved = wait_until(
        "the run's record",
        lambda: [line for line in console_lines(app) if "Saved deployment record" in line or "ERROR" in line],
        DEPLOY_SECONDS, interval=1.0)
    log("console:", saved[-1])
    if not any("Saved deployment record" in line for line in saved):
        log("FAIL the run ended without its record")
        return False
    after = history_rows(app, project)
    log("history rows of %s: %d before, %d after" % (project, len(before), len(after)))
    new_rows = [row for row in after if row not in before]
    if len(after) != len(before) + 1 or len(new_rows) != 1:
        log("FAIL the History tab does not show the new record")
        return False
    log("new row:", new_rows[0])
    if ", SUCCESS, " not in new_rows[0]:
        log("FAIL the new record is not a success")
        return False
    return True


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("tree", "deploy"):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    velm, mode = sys.argv[1], sys.argv[2]
    session = Session(velm)
    global pyatspi
    import pyatspi as loaded

    pyatspi = loaded
    try:
        app = wait_until("Velm on the accessibility bus", find_app, STARTUP_SECONDS, interval=0.5)
        window(app)
        settle(app)
        ok = check_tree(app) if mode == "tree" else check_deploy(app)
    except Exception as error:  # a wait that gave up, a dead bus: the check fails with why
        log("FAIL", repr(error))
        log("velm's output:\n" + session.velm_output())
        ok = False
    finally:
        session.close()
    log("PASS" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
