#!/usr/bin/python3
"""The real client as a screen reader and a keyboard-only moderator meet it.

    screen_reader.py tree | keyboard_path | spoken_login | spoken_refusal | spoken_time_out
                     | spoken_dashboard | spoken_page_review | spoken_page_fields
                     | spoken_page_announcements | spoken_page_boundaries
                     | spoken_page_many_nodes | spoken_page_restless | page_positions
    screen_reader.py page_positions_of PID

accessibility_test.sh runs this inside a D-Bus session of its own whose
accessibility bus is switched on, with a private X display and the demo
centre running. "tree" reads each screen's accessibility tree from the other
side of the bus, as a screen reader does, and checks it against TREE below.
"keyboard_path" goes from start to the dashboard and back with keys alone,
watching the focus through the bus and the logins the centre saw. The
"spoken_" cases run Orca, the screen reader, beside the client and check
what it says as a blind moderator goes through the same screens by keys.
"page_positions" compares where the dashboard page's nodes say they are
with where the page is drawn, and hit-tests them, with the window moved and
scaled too; "page_positions_of" does the same for a client already on the
dashboard (the Wayland session's). The "spoken_page_" cases hear the page
itself: its review by position, its fields and announcements, the way in
and out of it, and pages that misbehave (many thousands of nodes, a region
that changes fifty times a second, a focused button that removes itself);
the centre shows the test's own pages (pages/).

Environment: ORVANTA_BIN (the runnable tree with orvanta), CENTRE_LOG (the
demo centre's request log), CENTRE_SETTINGS (the client's settings for the
centre, NAME=VALUE per line), WORK (a scratch folder), DISPLAY.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

import orca_speech

# Unset for "page_positions_of", which reads a client that others started.
BIN = os.environ.get("ORVANTA_BIN", "")
CENTRE_LOG = os.environ.get("CENTRE_LOG", "")
SETTINGS = dict(line.split("=", 1) for line in os.environ.get("CENTRE_SETTINGS", "").splitlines() if line)
WORK = os.environ.get("WORK", "")

ADDRESS = re.compile(r"^([0-9A-F]{2}-){5}[0-9A-F]{2}$")
PRIVATE_USE = re.compile("[\ue000-\uf8ff]")
# The demo centre's name for the first demo moderator's centre.
CENTRE_NAME = "Riverside Exam Centre"
WRONG_PASSWORD = "not-the-password"

# What a screen reader must meet on each screen, one row per thing: the scene,
# its role, its name (a text or a pattern), the text it reads out through its
# text interface (None: not checked), states it has, states it must not have.
# A row whose role is None says that nothing showing has that name.
TREE = [
    ("discovery running", "heading", "Tessivar", None, set(), set()),
    ("discovery running", "label", "MAC Locked Login", None, set(), set()),
    ("discovery running", "text", "User ID", "", {"focused", "editable"}, set()),
    ("discovery running", "password text", "Password", "", {"editable"}, set()),
    ("discovery running", "push button", "Show password", None, {"focusable"}, set()),
    ("discovery running", "label", "CURRENT PC MAC", None, set(), set()),
    ("discovery running", "label", "Fetching MAC Address...", "Fetching MAC Address...", set(), set()),
    ("discovery running", None, "Copy MAC address", None, set(), set()),
    ("discovery running", "push button", "LOGIN", None, {"enabled", "focusable"}, {"busy"}),
    ("address found", "label", ADDRESS, ADDRESS, set(), set()),
    ("address found", "push button", "Copy MAC address", None, {"enabled", "focusable"}, set()),
    ("no adapter", "label", "MAC Not Found", "MAC Not Found", set(), set()),
    ("no adapter", "push button", "Copy MAC address", None, {"enabled"}, set()),
    ("listing program missing", "label", "MAC Error", "MAC Error", set(), set()),
    ("listing program missing", "push button", "Copy MAC address", None, {"enabled"}, set()),
    ("password shown", "push button", "Hide password", None, set(), set()),
    ("password shown", None, "Show password", None, set(), set()),
    ("address copied", "notification", "MAC Copied", None, {"showing"}, set()),
    ("login running", "push button", "LOGIN", None, {"busy"}, {"enabled"}),
    ("login failed", "dialog", "Failed", None, {"showing"}, set()),
    ("login failed", "text", "Invalid User ID or Password.", "Invalid User ID or Password.", {"read only"},
     set()),
    ("login failed", "push button", "OK", None, {"focused", "enabled"}, set()),
    ("dashboard", "panel", CENTRE_NAME, None, set(), set()),
    ("dashboard", "label", CENTRE_NAME, None, set(), set()),
    ("dashboard", "push button", "Reload", None, {"enabled", "focusable"}, set()),
    ("dashboard", "push button", "Log out", None, {"enabled", "focusable"}, set()),
    ("dashboard", "document web", re.compile(".+"), None, set(), set()),
    ("dashboard", "heading", CENTRE_NAME, None, set(), set()),
    ("dashboard", "heading", "Today's sittings", None, set(), set()),
    ("dashboard", "heading", "Notices", None, set(), set()),
]


Failure = orca_speech.Failure


def say(line):
    print(line, flush=True)


def matches(expected, actual):
    if expected is None:
        return True
    if isinstance(expected, re.Pattern):
        return bool(expected.search(actual or ""))
    return expected == actual


# --- the accessibility tree, as read over the bus ---------------------------


class Node:
    """One accessible object as the bus described it when it was read."""

    def __init__(self, role, name, text, states, depth, actions=()):
        self.role, self.name, self.text, self.states, self.depth = role, name, text, states, depth
        self.actions = list(actions)
        self.children = []

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def describe(self):
        text = "" if self.text is None else f" text={self.text[:80]!r}"
        return f"{'  ' * self.depth}[{self.role}] {self.name[:80]!r}{text} {','.join(sorted(self.states))}"


def read(accessible, problems, depth=0):
    """The tree under `accessible`; what is inconsistent about it goes to
    `problems`: a child that names another parent or another index, and any
    private-use character, which would be an icon glyph read out."""
    states = {pyatspi.stateToString(state) for state in accessible.getState().getStates()}
    text = None
    try:
        interface = accessible.queryText()
        text = interface.getText(0, interface.characterCount)
    except NotImplementedError:
        pass
    actions = []
    try:
        interface = accessible.queryAction()
        actions = [interface.getName(index) for index in range(interface.nActions)]
    except NotImplementedError:
        pass
    node = Node(accessible.getRoleName(), accessible.name or "", text, states, depth, actions)
    for label in (node.name, node.text or ""):
        if PRIVATE_USE.search(label):
            problems.append(f"an icon glyph is read out: {node.describe().strip()}")
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            problems.append(f"child {index} of {node.describe().strip()} is missing")
            continue
        if child.getIndexInParent() != index or child.parent != accessible:
            problems.append(f"child {index} of {node.describe().strip()} gives index "
                            f"{child.getIndexInParent()} and parent {child.parent.name!r}")
        node.children.append(read(child, problems, depth + 1))
    return node


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def read_client(client):
    """The client's tree and its problems, beginning with the window: one
    frame named "orvanta" under the application. A tree that changes while
    it is read (a screen replaced) is no tree yet."""
    app = application(client.pid)
    if app is None:
        return None, ["the client is not on the accessibility bus"]
    problems = []
    try:
        tree = read(app, problems)
    except GLib.GError as error:
        return None, [f"the tree changed while it was read: {error.message}"]
    frames = [(child.role, child.name) for child in tree.children]
    if frames != [("frame", "orvanta")]:
        problems.append(f"the application holds {frames}, not one frame named 'orvanta'")
    return tree, problems


def unmet(tree, scene):
    """The rows of TREE for `scene` that `tree` does not meet, and what is
    wrong on every screen: a screen posing as a tab of a set, or a button
    whose press a screen reader finds twice or not at all."""
    missing = []
    for node in tree.walk():
        if node.role == "page tab":
            missing.append(f"a screen poses as a tab: {node.describe().strip()}")
        if node.role == "push button" and node.actions.count("Press") != 1:
            missing.append(f"{node.describe().strip()} offers the actions {node.actions}")
    for row_scene, role, name, text, has, has_not in TREE:
        if row_scene != scene:
            continue
        nodes = [node for node in tree.walk() if matches(name, node.name)]
        if role is None:
            if any("showing" in node.states for node in nodes):
                missing.append(f"nothing showing is named {name!r}")
            continue
        if not any(node.role == role and matches(text, node.text) and has <= node.states
                   and not has_not & node.states for node in nodes):
            missing.append(f"[{role}] {name!r} text={text!r} with {sorted(has)} without {sorted(has_not)}")
    return missing


def focused(tree, inside_stale_page=False, parent=None):
    """Where the keyboard is: the innermost focused node. The page's document
    keeps saying it is focused after the keyboard has left it for the title
    bar; the display control that holds the page (the panel above the
    document's container) no longer does, and then the page does not count."""
    found = None
    for child in tree.children:
        stale = inside_stale_page or (child.role == "document web" and parent is not None
                                      and "focused" not in parent.states)
        if "focused" in child.states and not stale:
            found = child
        deeper = focused(child, stale, tree if tree.role == "panel" else parent)
        if deeper is not None:
            found = deeper
    return found


def wait_for(what, probe, client, timeout=20, quiet=False):
    """Polls `probe(tree)`, which returns what is still wrong (empty when
    nothing), until it holds, and returns the tree; on time-out fails with
    the last tree read."""
    deadline = time.monotonic() + timeout
    while True:
        tree, problems = read_client(client)
        if tree is not None and not problems:
            problems = probe(tree)
        if not problems:
            if not quiet:
                say(f"ok: {what}")
            return tree
        if time.monotonic() > deadline:
            dump = "\n".join(node.describe() for node in tree.walk()) if tree else "(no tree)"
            raise Failure(f"{what}:\n  " + "\n  ".join(problems) + "\n" + dump)
        time.sleep(0.25)


def expect_scene(scene, client, timeout=20):
    return wait_for(f"a screen reader meets the {scene} screen", lambda tree: unmet(tree, scene), client,
                    timeout)


def expect_focus(name, client, role=None):
    def probe(tree):
        node = focused(tree)
        if node is not None and node.name == name and (role is None or node.role == role):
            return []
        return [f"the focus is on {node.describe().strip() if node else 'nothing'}"]
    wait_for(f"the focus is on {name!r}", probe, client, timeout=10)


def expect_tree(what, probe, client, timeout=10):
    wait_for(what, lambda tree: [] if probe(tree) else ["not yet"], client, timeout)


def node_named(tree, role, name):
    return next((node for node in tree.walk() if node.role == role and node.name == name), None)


def shows(tree, role, name):
    node = node_named(tree, role, name)
    return node is not None and "showing" in node.states


def press(client, role, name):
    """Activates a control the way a screen reader does, by its press action."""
    app = application(client.pid)
    for accessible in pyatspi.findAllDescendants(app, lambda a: a.getRoleName() == role and a.name == name):
        actions = accessible.queryAction()
        names = [actions.getName(index) for index in range(actions.nActions)]
        if "Press" not in names:
            raise Failure(f"[{role}] {name!r} offers the actions {names}, not Press")
        actions.doAction(names.index("Press"))
        return
    raise Failure(f"no [{role}] {name!r} to activate")


# --- the client and the keyboard --------------------------------------------


RUNNING = []


class Client:
    """orvanta from a runnable tree, on the test's display."""

    def __init__(self, folder=BIN, **settings):
        RUNNING.append(self)
        self.log = open(os.path.join(WORK, "client.log"), "a")
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", **settings)
        self.process = subprocess.Popen(["./orvanta"], cwd=folder, env=environment, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self.view = None
        deadline = time.monotonic() + 60
        while self.view is None:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("the client's window did not show")
            time.sleep(0.2)
            self.view = self._engine_view()

    @property
    def top(self):
        """The top-level window, which the window manager would move."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                                "^orvanta$"], capture_output=True, text=True).stdout.split()
        for window in found:
            tree = subprocess.run(["xwininfo", "-id", window, "-tree"], capture_output=True, text=True).stdout
            if re.search(r"Parent window id: .*\(the root window\)", tree) is not None:
                return window
        raise Failure("the client has no top-level window")

    def _engine_view(self):
        """The engine's view: the visible top-level "orvanta" window, which
        takes the keyboard."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                                "^orvanta$"], capture_output=True, text=True).stdout.split()
        for window in found:
            tree = subprocess.run(["xwininfo", "-id", window, "-tree"], capture_output=True, text=True).stdout
            if re.search(r"Parent window id: .*\(the root window\)", tree) is not None:
                return window
        return None

    def keys(self, *keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.view], check=True)
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
        time.sleep(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.view], check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", "--", text], check=True)

    def fill_in(self, user_id, password):
        """Types the user id into the focused field, Tab, then the password."""
        self.type(user_id)
        self.keys("Tab")
        self.type(password)

    def stop(self):
        RUNNING.remove(self)
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def tree_with_getmac(name, script):
    """A copy of the runnable tree whose adapter listing program is `script`
    (a shell script), or missing when `script` is None."""
    folder = os.path.join(WORK, name)
    os.makedirs(folder)
    shutil.copy(os.path.join(BIN, "orvanta"), folder)
    for entry in os.listdir(BIN):
        if entry.endswith(".so") or ".so." in entry or entry == "data":
            os.symlink(os.path.join(BIN, entry), os.path.join(folder, entry))
    if script is not None:
        path = os.path.join(folder, "getmac")
        with open(path, "w") as program:
            program.write("#!/bin/sh\n" + script + "\n")
        os.chmod(path, 0o755)
    return folder


def stalled_service():
    """A service that takes connections and never answers: a login against
    it runs until the client gives up. Returns its host:port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    held = []

    def hold():
        while True:
            connection, _ = listener.accept()
            held.append(connection)

    threading.Thread(target=hold, daemon=True).start()
    return f"127.0.0.1:{listener.getsockname()[1]}"


def logins():
    """The login requests the centre saw, in order: "granted" or "refused"."""
    with open(CENTRE_LOG) as log:
        return ["granted" if " granted" in line else "refused"
                for line in log if line.startswith("POST /center/api/center_login_api.php")]


def expect_logins(expected):
    deadline = time.monotonic() + 20
    while logins() != expected and time.monotonic() < deadline:
        time.sleep(0.2)
    if logins() != expected:
        raise Failure(f"the centre saw the logins {logins()}, expected {expected}")
    say(f"ok: the centre saw {len(expected)} login(s): {expected}")


# --- the two cases ----------------------------------------------------------


def read_every_screen():
    # Discovery still running, then done.
    # The listing waits for the test to have read the running state, so a
    # slow start or a slow tree read cannot miss it.
    gate = os.path.join(WORK, "discovery-may-finish")
    slow = tree_with_getmac("slow-discovery",
                            f'while [ ! -e "{gate}" ]; do sleep 0.1; done\nexec "{BIN}/getmac" "$@"')
    client = Client(slow)
    expect_scene("discovery running", client)
    open(gate, "w").close()
    expect_scene("address found", client)
    client.stop()

    for scene, script in (("no adapter", "exit 0"), ("listing program missing", None)):
        client = Client(tree_with_getmac(scene.replace(" ", "-"), script))
        expect_scene(scene, client)
        client.stop()

    # A login that runs: the service never answers.
    client = Client(ORVANTA_SERVICE_HOST=stalled_service(),
                    ORVANTA_FALLBACK_HOSTS="example.org,www.example.org,127.0.0.1")
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    client.keys("Return")
    expect_scene("login running", client)
    client.stop()

    # The centre: a refused login, then the dashboard.
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    press(client, "push button", "Show password")
    expect_scene("password shown", client)
    press(client, "push button", "Hide password")
    press(client, "push button", "Copy MAC address")
    expect_scene("address copied", client)
    client.fill_in("demo1", WRONG_PASSWORD)
    client.keys("Return")
    tree = expect_scene("login failed", client)
    password = node_named(tree, "password text", "Password")
    if password is None or WRONG_PASSWORD in (password.text or ""):
        raise Failure(f"the password field reads out {password.text if password else None!r}")
    say("ok: the password field does not read out the password")
    client.keys("Return")
    client.keys("ctrl+a")
    client.type("demo-pass-1")
    client.keys("Return")
    expect_scene("dashboard", client, timeout=60)
    expect_logins(["refused", "granted"])
    client.stop()


def walk_with_keys():
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    expect_focus("User ID", client)

    # Tab and Shift+Tab go through the screen in reading order.
    order = ["Password", "Show password", "Copy MAC address", "LOGIN", "User ID"]
    for name in order:
        client.keys("Tab")
        expect_focus(name, client)
    for name in reversed(["User ID"] + order[:-1]):
        client.keys("shift+Tab")
        expect_focus(name, client)

    # Every button works with Space and with Return.
    client.keys("Tab", "Tab")
    expect_focus("Show password", client)
    client.keys("space")
    expect_focus("Hide password", client)
    client.keys("Return")
    expect_focus("Show password", client)
    client.keys("Tab", "Return")
    expect_tree("Return on the copy button shows \"MAC Copied\"",
                lambda tree: shows(tree, "notification", "MAC Copied"), client)
    client.keys("Tab", "space")
    expect_tree("Space on LOGIN with empty fields opens the \"Failed\" dialog",
                lambda tree: shows(tree, "dialog", "Failed"), client)
    expect_focus("OK", client)
    client.keys("space")
    expect_focus("LOGIN", client)
    expect_logins([])

    # A wrong password: the dialog takes the keys, gives them back to the
    # password field, and each way of closing it leaves the moderator ready
    # to press Enter again.
    client.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    expect_focus("User ID", client)
    client.fill_in("demo1", WRONG_PASSWORD)
    attempts = []
    for closing_key in ("Return", "KP_Enter", "space", "Escape"):
        client.keys("Return")
        attempts.append("refused")
        expect_focus("OK", client, role="push button")
        client.type("xyz")
        expect_logins(attempts)
        client.keys(closing_key)
        expect_tree(f"{closing_key} closes the dialog", lambda tree: not shows(tree, "dialog", "Failed"), client)
        expect_focus("Password", client)
    tree = wait_for("the login screen can be read", lambda tree: [], client, quiet=True)
    password = node_named(tree, "password text", "Password")
    user = node_named(tree, "text", "User ID")
    if user.text != "demo1" or len(password.text or "") != len(WRONG_PASSWORD):
        raise Failure(f"keys typed while the dialog was open reached the fields: {user.text!r}, "
                      f"{len(password.text or '')} characters of password")
    say("ok: nothing typed while the dialog was open reached the fields")

    # LOGIN from the keyboard while the login runs: the focus comes back to it.
    client.keys("Tab", "Tab", "Tab")
    expect_focus("LOGIN", client)
    client.keys("Return")
    attempts.append("refused")
    expect_focus("OK", client, role="push button")
    client.keys("Escape")
    expect_focus("LOGIN", client)
    expect_logins(attempts)

    # The right password, to the dashboard.
    client.keys("shift+Tab", "shift+Tab", "shift+Tab")
    expect_focus("Password", client)
    client.keys("ctrl+a")
    client.type("demo-pass-1")
    client.keys("Return")
    attempts.append("granted")
    expect_scene("dashboard", client, timeout=60)
    expect_logins(attempts)

    # The keyboard starts on reload, Tab reaches log out; log out by keyboard
    # gives a fresh login screen with the focus in "User ID", and sends
    # nothing.
    expect_focus("Reload", client)
    reached = ["Reload"]
    for _ in range(6):
        client.keys("Tab")
        node = focused(wait_for("the dashboard can be read", lambda tree: [], client, quiet=True))
        reached.append(node.name if node else None)
        if reached[-1] == "Log out":
            break
    if "Reload" not in reached or reached[-1] != "Log out":
        raise Failure(f"Tab went through {reached} on the dashboard")
    say(f"ok: Tab reaches reload and log out on the dashboard ({reached})")
    client.keys("Return")
    expect_scene("address found", client)
    expect_focus("User ID", client)
    expect_logins(attempts)
    client.stop()


# --- what Orca says ----------------------------------------------------------


def with_orca():
    orca = orca_speech.Orca(WORK)
    RUNNING.append(orca)
    return orca


def hear(orca, what, *phrases, timeout=20):
    said = orca.heard(*phrases, timeout=timeout)
    say(f"ok: Orca said {what}")
    return said


def said_in_one(*phrases):
    """A pattern for one utterance that holds every phrase, in this order."""
    return re.compile(".*".join(re.escape(phrase) for phrase in phrases))


# The login screen by Tab from "User ID", as Orca announces each control.
TAB_ORDER = [
    ("Password", "password text"),
    ("Show password", "push button"),
    ("Copy MAC address", "push button"),
    ("LOGIN", "push button"),
    ("User ID", "text"),
]


def hear_login_screen():
    # Orca starts after the client, while discovery still runs.
    gate = os.path.join(WORK, "discovery-may-finish")
    slow = tree_with_getmac("slow-discovery",
                            f'while [ ! -e "{gate}" ]; do sleep 0.1; done\nexec "{BIN}/getmac" "$@"')
    client = Client(slow)
    expect_scene("discovery running", client)
    orca = with_orca()
    orca.forget()
    open(gate, "w").close()
    tree = expect_scene("address found", client)
    address = next(node.name for node in tree.walk() if node.role == "label" and ADDRESS.match(node.name))
    hear(orca, "the address when it came", said_in_one("CURRENT PC MAC", address))

    for name, role in TAB_ORDER:
        orca.forget()
        client.keys("Tab")
        hear(orca, f"{name!r} as a {role} after Tab", said_in_one(name, role))

    client.keys("Tab", "Tab")
    expect_focus("Show password", client)
    orca.forget()
    client.keys("space")
    hear(orca, "that the password shows", "Password shown")
    orca.forget()
    client.keys("Return")
    hear(orca, "that the password is hidden", "Password hidden")

    client.keys("Tab")
    expect_focus("Copy MAC address", client)
    orca.forget()
    client.keys("Return")
    hear(orca, "\"MAC Copied\" as it showed", "MAC Copied")

    # The address was said once, when it came, and nothing said a password.
    everything = orca.utterances(since=0)
    spoken_address = [line for line in everything if address in line and "CURRENT PC MAC" in line]
    if len(spoken_address) != 1:
        raise Failure(f"Orca said the address's arrival {len(spoken_address)} times: {spoken_address}")
    say("ok: the address's arrival was said once")

    # The screen reader stops while the client runs: the keys go on working.
    orca.stop()
    client.keys("Tab")
    expect_focus("LOGIN", client)


def hear_refusal():
    # A refused login: the dialog says its title and its reason as it opens,
    # and the keyboard stays on OK.
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", WRONG_PASSWORD)
    orca.forget()
    client.keys("Return")
    hear(orca, "the dialog's title and reason as it opened",
         said_in_one("Failed", "dialog", "Invalid User ID or Password."), "OK push button")
    expect_focus("OK", client, role="push button")
    # Tab goes to the message, which reads out, and back to OK.
    orca.forget()
    client.keys("Tab")
    hear(orca, "the message after Tab", "Invalid User ID or Password.")
    expect_focus("Invalid User ID or Password.", client)
    orca.forget()
    client.keys("Tab")
    hear(orca, "OK after Tab", "OK push button")
    client.keys("Escape")
    expect_focus("Password", client)
    everything = "\n".join(orca.utterances(since=0))
    if WRONG_PASSWORD in everything:
        raise Failure("Orca read out the password")
    say("ok: Orca never read out the password")


def hear_time_out():
    # A login that runs until the service is given up on: Orca hears it
    # start, the focus stays on LOGIN, and the end is the dialog's reason.
    client = Client(ORVANTA_SERVICE_HOST=stalled_service(),
                    ORVANTA_FALLBACK_HOSTS="example.org,www.example.org,127.0.0.1")
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    orca.forget()
    client.keys("Tab", "Tab", "Tab")
    expect_focus("LOGIN", client)
    # Orca catches up with the typing before the login starts.
    hear(orca, "LOGIN after Tab", "LOGIN push button", timeout=30)
    orca.forget()
    client.keys("Return")
    hear(orca, "that the login runs", "Logging in", timeout=25)
    expect_scene("login running", client)
    expect_focus("LOGIN", client)
    hear(orca, "the time-out's dialog", said_in_one("Failed", "dialog", "time-out"), timeout=40)
    expect_focus("OK", client, role="push button")


def hear_dashboard():
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    orca.forget()
    # A login this quick may end before the screen reader says that it runs:
    # what it says at the end is the dashboard's title.
    client.keys("Return")
    hear(orca, "the dashboard's title with the focus on reload", said_in_one(CENTRE_NAME, "panel"),
         "Reload push button", timeout=40)
    expect_scene("dashboard", client, timeout=40)
    expect_focus("Reload", client)

    # F5 is the Reload button's press, and is heard as one.
    orca.forget()
    client.keys("Return")
    hear(orca, "the press of Reload", "Reloading the page")
    orca.forget()
    client.keys("F5")
    hear(orca, "F5 as the press of Reload", "Reloading the page")
    expect_focus("Reload", client)

    client.keys("Tab")
    expect_focus("Log out", client)
    orca.forget()
    client.keys("Return")
    hear(orca, "the fresh login screen", said_in_one("User ID", "text"))
    expect_scene("address found", client)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, width, height = inner
    left, top, outer_width, outer_height = outer
    return left <= x and top <= y and x + width <= left + outer_width and y + height <= top + outer_height


def within(accessible, ancestor):
    """Whether `accessible` is `ancestor` or lies beneath it."""
    for _ in range(200):
        if accessible is None:
            return False
        if accessible == ancestor:
            return True
        accessible = accessible.parent
    return False


def find(root, role, name=None):
    return pyatspi.findDescendant(root, lambda a: a.getRoleName() == role and (name is None or a.name == name))


# The page's nodes that the positions are checked for: role and name (None:
# the first of its role).
PLACED = [
    ("heading", CENTRE_NAME),
    ("table cell", "Mathematics Paper 1"),
    ("label", "Collect the sealed papers from the secure store 30 minutes before each sitting."),
    ("text", "Room"),
    ("push button", "Send report"),
]


def misplaced(app):
    """What is wrong with where the page's nodes say they are, on the
    dashboard of `app`: the document covers the browser's display below the
    title bar (its container's container), each node that shows lies inside
    it, and a hit test at its centre finds that node (or the text in it). A
    magnifier follows these positions, and a review by position reads them.
    Returns the problems and where the page is drawn."""
    frame = app.getChildAtIndex(0)
    document = find(app, "document web")
    if document is None:
        return ["no document on the dashboard"], None
    display = document.parent
    while display is not None and display.getRoleName() != "panel":
        display = display.parent
    drawn = extents(display)
    problems = []
    if extents(document) != drawn:
        problems.append(f"the document says {extents(document)}, the page is drawn at {drawn}")
    checked = 0
    for role, name in PLACED:
        node = find(document, role, name)
        if node is None:
            problems.append(f"no [{role}] {name!r} in the page")
            continue
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            # Scrolled out of a small window: it says it does not show.
            continue
        checked += 1
        box = extents(node)
        if not inside(box, drawn):
            problems.append(f"[{role}] {name!r} says {box}, outside the page drawn at {drawn}")
            continue
        x, y = box[0] + box[2] // 2, box[1] + box[3] // 2
        hit = frame.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        if not within(hit, node):
            found = f"[{hit.getRoleName()}] {hit.name!r} {extents(hit)}" if hit is not None else "nothing"
            problems.append(f"a hit test at the centre ({x}, {y}) of [{role}] {name!r} {box} finds {found}")
    if checked < 2:
        problems.append(f"only {checked} of the page's nodes show")
    return problems, drawn


def expect_placed(app, what):
    deadline = time.monotonic() + 20
    while True:
        problems, drawn = misplaced(app)
        if not problems:
            say(f"ok: {what}: the page's nodes lie where the page is drawn ({drawn}), and hit tests find them")
            return
        if time.monotonic() > deadline:
            raise Failure(f"{what}: " + "; ".join(problems))
        time.sleep(0.5)


def wait_for_page(client, timeout=60):
    """Logs in and waits until the page's form can be read."""
    expect_scene("address found", client)
    client.fill_in("demo1", "demo-pass-1")
    client.keys("Return")
    expect_tree("the page shows", lambda tree: node_named(tree, "heading", "Report an incident") is not None,
                client, timeout)


def locate_page():
    client = Client(**SETTINGS)
    wait_for_page(client)
    app = application(client.pid)
    expect_placed(app, "at the window's place")
    # The window moved: the page moves with it.
    subprocess.run(["xdotool", "windowmove", "--sync", client.top, "170", "95"], check=True)
    expect_placed(app, "with the window moved")
    client.stop()
    # Scaled: positions in Qt's device-independent pixels, as the title bar's.
    client = Client(QT_SCALE_FACTOR="1.25", **SETTINGS)
    wait_for_page(client)
    expect_placed(application(client.pid), "at a scale factor of 1.25")


def locate_page_of(pid):
    app = application(pid)
    if app is None:
        raise Failure(f"no client with the process {pid} on the accessibility bus")
    expect_placed(app, "in this session")


# --- the page itself, as Orca says it -----------------------------------------


def page_with_orca(**settings):
    """The client on the dashboard with the test's page, Orca beside it, the
    keyboard on reload."""
    client = Client(**SETTINGS, **settings)
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    client.keys("Return")
    hear(orca, "reload as the dashboard opened", "Reload push button", timeout=40)
    expect_tree("the page shows", lambda tree: node_named(tree, "heading", "Report an incident") is not None,
                client, 40)
    expect_focus("Reload", client)
    return client, orca


def spoken_once(orca, text, settle=1.5):
    """Waits `settle` seconds more and checks that `text` was said in one
    utterance only since the last forget."""
    time.sleep(settle)
    times = [line for line in orca.utterances() if text in line]
    if len(times) != 1:
        raise Failure(f"Orca said {text!r} {len(times)} times: {orca.utterances()}")


def in_order(said, expected):
    """The first utterance holding each text of `expected`, in order; fails
    with what was said when one is missing or out of order."""
    at = 0
    for text in expected:
        found = next((index for index in range(at, len(said)) if text in said[index]), None)
        if found is None:
            raise Failure(f"flat review did not read {text!r} after {expected[:expected.index(text)]}: {said}")
        at = found + 1


def review_page():
    # Flat review reads the window line by line from the top: the title bar,
    # then the page.
    client, orca = page_with_orca()
    orca.forget()
    client.keys("KP_Add", "KP_Add")
    expected = ["Reload", CENTRE_NAME, "Today's sittings", "Sittings on Monday", "Time Paper Room",
                "09:00 Mathematics Paper 1 Hall A", "11:30 English Language Hall B", "Notices",
                "Collect the sealed papers from the secure store", "Report an incident", "Room", "Details",
                "Urgent", "Kind", "Send report"]
    said = hear(orca, "the window read out by flat review", *expected, timeout=30)
    in_order(said, expected)
    say("ok: flat review read the title bar and then the page in order")


def hear_page_fields():
    client, orca = page_with_orca()
    client.keys("Tab")
    expect_focus("Log out", client)
    # Into the page: each element says its label, its role and its value.
    steps = [
        ("the first link, with the document it is in", [said_in_one("Riverside Exam Centre - Dashboard", "document"),
                                                       said_in_one("Today's sittings", "link")]),
        ("the second link", [said_in_one("Report an incident", "link")]),
        ("the text field with its value", [said_in_one("Room", "text"), "Hall A"]),
        ("the text area with its value", [said_in_one("Details", "text"), "Candidate arrived late"]),
        ("the check box and its state", [said_in_one("Urgent", "check box", "not checked")]),
        ("the combo box", [said_in_one("Kind", "combo box")]),
    ]
    for what, phrases in steps:
        orca.forget()
        client.keys("Tab")
        hear(orca, what, *phrases)
    # The combo box says its new value, once for each change.
    orca.forget()
    client.keys("Down")
    hear(orca, "the combo box's new value", "Illness")
    spoken_once(orca, "Illness")
    orca.forget()
    client.keys("Down")
    hear(orca, "the next value", "Fire alarm")
    spoken_once(orca, "Fire alarm")
    # The check box says its new state.
    client.keys("shift+Tab")
    orca.forget()
    client.keys("space")
    hear(orca, "the check box checked", "checked")
    client.keys("Tab", "Tab")
    orca.forget()
    client.keys("shift+Tab")
    hear(orca, "the combo box with its value, back by Shift+Tab", said_in_one("Kind", "combo box"))
    orca.forget()
    client.keys("Tab")
    hear(orca, "a button", said_in_one("Send report", "push button"))


def hear_page_announcements():
    client, orca = page_with_orca()
    client.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab")
    hear(orca, "the page's first button", said_in_one("Send report", "push button"))
    # Each of the page's announcements is said once, with its text, and the
    # focus stays where it was.
    cases = [
        ("a status region", "Send report", "Report sent: Late candidate in Hall A"),
        ("an alert put into the page", "Raise the alarm", "Fire alarm in Hall B"),
        ("an assertive region", "Warn the halls", "Halls warned: doors close in five minutes"),
    ]
    for at, (what, button, text) in enumerate(cases):
        if at:
            orca.forget()
            client.keys("Tab")
            hear(orca, f"{button!r}", said_in_one(button, "push button"))
        orca.forget()
        client.keys("space")
        hear(orca, what, text)
        spoken_once(orca, text)
        expect_focus(button, client)


def cross_page_boundaries():
    client, orca = page_with_orca()
    # Tab from the title bar into the page, Shift+Tab back out.
    client.keys("Tab")
    orca.forget()
    client.keys("Tab")
    hear(orca, "the page's first element after Tab from log out", said_in_one("Today's sittings", "link"))
    orca.forget()
    client.keys("shift+Tab")
    hear(orca, "log out after Shift+Tab from the page's first element", "Log out push button")
    expect_focus("Log out", client)
    # Shift+Tab from reload goes round to the page's last element; Tab from
    # there out to reload.
    client.keys("shift+Tab")
    expect_focus("Reload", client)
    orca.forget()
    client.keys("shift+Tab")
    hear(orca, "the page's last element after Shift+Tab from reload", said_in_one("Warn the halls", "push button"))
    orca.forget()
    client.keys("Tab")
    hear(orca, "reload after Tab from the page's last element", "Reload push button")
    expect_focus("Reload", client)
    # Escape from inside the page, in a text field, returns to the title bar.
    client.keys("Tab", "Tab", "Tab", "Tab")
    hear(orca, "the text field", said_in_one("Room", "text"))
    orca.forget()
    client.keys("Escape")
    hear(orca, "reload after Escape in the page", "Reload push button")
    expect_focus("Reload", client)
    # And in again, to the page's first element.
    client.keys("Tab")
    orca.forget()
    client.keys("Tab")
    hear(orca, "the page's first element again", said_in_one("Today's sittings", "link"))


def expect_rows(client, count, timeout=60):
    """Waits until the page's table holds `count` rows: the page makes them
    as it loads. Looked up directly, not by reading the whole page."""
    deadline = time.monotonic() + timeout
    rows = 0
    while time.monotonic() < deadline:
        app = application(client.pid)
        document = find(app, "document web") if app is not None else None
        table = find(document, "table") if document is not None else None
        if table is not None:
            rows = max((table.getChildAtIndex(index).childCount for index in range(table.childCount)), default=0)
            if rows >= count:
                say(f"ok: the page's table holds {rows} rows")
                return
        time.sleep(0.5)
    raise Failure(f"the page's table holds {rows} rows, not {count}")


def hear_many_nodes():
    # Thousands of nodes: the dashboard opens, flat review reads the top of
    # the page, Tab goes into the page, and the keys are answered all along.
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    client.keys("Return")
    hear(orca, "reload as the dashboard opened", "Reload push button", timeout=60)
    expect_rows(client, 2000)
    started = time.monotonic()
    orca.forget()
    client.keys("KP_Add", "KP_Add")
    said = hear(orca, "the page's top by flat review", "Reload", "Riverside Exam Centre", "All candidates",
                "Seat Name Paper Room", "1 Candidate 1", timeout=90)
    in_order(said, ["Reload", CENTRE_NAME, "All candidates", "Seat Name Paper Room", "1 Candidate 1"])
    say(f"ok: flat review read {len(said)} lines in {time.monotonic() - started:.1f} s")
    for name, role in (("Log out", "push button"), ("All candidates", "link"), ("Reload", "push button")):
        orca.forget()
        asked = time.monotonic()
        client.keys("Tab")
        hear(orca, f"{name!r} after Tab", said_in_one(name, role), timeout=20)
        say(f"ok: ... within {time.monotonic() - asked:.1f} s")


def hear_restless_page():
    client = Client(**SETTINGS)
    expect_scene("address found", client)
    orca = with_orca()
    client.fill_in("demo1", "demo-pass-1")
    client.keys("Return")
    hear(orca, "reload as the dashboard opened", "Reload push button", timeout=40)
    client.keys("Tab", "Tab")
    hear(orca, "the page's first button", said_in_one("Start seating", "push button"))
    # A status that changes fifty times a second for three seconds.
    orca.forget()
    client.keys("space")
    hear(orca, "the region's first changes", "Candidates seated:", timeout=10)
    first_heard = time.monotonic()
    # The keys are answered while it changes.
    asked = time.monotonic()
    client.keys("Tab")
    hear(orca, "the next button while the region changes", said_in_one("Remove this button", "push button"),
         timeout=5)
    say(f"ok: ... within {time.monotonic() - asked:.1f} s")
    hear(orca, "the region's last text", "All 150 candidates seated", timeout=15)
    # At most one change for each pause of the client's (a little over a
    # second) while the page changed; a slow machine stretches the page's
    # own clock, and with it the number of pauses.
    allowed = int((time.monotonic() - first_heard) / 1.2) + 2
    spoken_once(orca, "All 150 candidates seated", settle=2)
    ticks = [line for line in orca.utterances() if "Candidates seated:" in line]
    if len(ticks) > allowed or len(set(ticks)) != len(ticks):
        raise Failure(f"Orca said {len(ticks)} of the 150 changes (at most {allowed}), or one twice: {ticks}")
    say(f"ok: Orca kept up with the region: {len(ticks)} of its 150 changes said, none twice, then the last one")
    # The focused button removes itself: the keyboard goes on, and Orca says
    # where it is.
    orca.forget()
    client.keys("space")
    expect_tree("the button is gone", lambda tree: node_named(tree, "push button", "Remove this button") is None,
                client)
    time.sleep(1)
    said = orca.utterances()
    if any("Remove this button" in line for line in said):
        raise Failure(f"Orca named the removed button again: {said}")
    orca.forget()
    client.keys("Tab")
    hear(orca, "the link after the removed button", said_in_one("Seating plan", "link"))
    orca.forget()
    client.keys("shift+Tab")
    hear(orca, "the button before it, back by Shift+Tab", said_in_one("Start seating", "push button"))
    if client.process.poll() is not None:
        raise Failure("the client ended")


def main():
    case = sys.argv[1]
    try:
        if case == "page_positions_of":
            locate_page_of(int(sys.argv[2]))
            return 0
        {"tree": read_every_screen, "keyboard_path": walk_with_keys, "spoken_login": hear_login_screen,
         "spoken_refusal": hear_refusal, "spoken_time_out": hear_time_out, "spoken_dashboard": hear_dashboard,
         "spoken_page_review": review_page, "spoken_page_fields": hear_page_fields,
         "spoken_page_announcements": hear_page_announcements, "spoken_page_boundaries": cross_page_boundaries,
         "spoken_page_many_nodes": hear_many_nodes, "spoken_page_restless": hear_restless_page,
         "page_positions": locate_page}[case]()
    except Failure as failure:
        say(f"FAILED: {failure}")
        return 1
    finally:
        for client in list(RUNNING):
            client.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
