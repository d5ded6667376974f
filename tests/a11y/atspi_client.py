"""The client as a screen reader meets it over AT-SPI: one process of tavri-a11y-screen held in
one state, its application in the registry, its tree of nodes on the page, and the keyboard focus
moved by real key presses (synthesised by the registry on the X server)."""

import json
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

# Every wait below is a wait for an event (a line, an AT-SPI event) with a deadline after which
# the check fails; nothing waits for a fixed time.
DEADLINE_S = 20

# Roles a user acts on.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LIST,
    pyatspi.ROLE_SCROLL_BAR,
}
KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "space": 0x20, "Escape": 0xFF1B, "Down": 0xFF54,
           "Menu": 0xFF67}
EDIT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT}
# What a screen reader hears of besides focus changes: something coming into sight (a toast, an
# error line) and a value changing (a progress bar). Listened to before the client starts, so
# that it knows from the start that they are wanted.
WATCHED_EVENTS = ("object:state-changed:showing", "object:property-change:accessible-value")


class Failure(Exception):
    pass


def wait_for(condition, what, deadline_s=DEADLINE_S):
    """Runs the AT-SPI event loop until condition() holds; fails after the deadline."""
    context = GLib.MainContext.default()
    end = time.monotonic() + deadline_s
    # Wakes the loop at the deadline when no event comes.
    timer = GLib.timeout_add(int(deadline_s * 1000) + 10, lambda: False)
    try:
        while not condition():
            if time.monotonic() > end:
                raise Failure("timed out waiting for " + what)
            context.iteration(True)
    finally:
        if context.find_source_by_id(timer):
            GLib.source_remove(timer)


class Node:
    """What a screen reader reads of one accessible: role, name, description, states,
    actions, text, and where it stands on screen."""

    def __init__(self, accessible, path):
        self.accessible = accessible
        self.path = path
        self.role = accessible.getRole()
        self.role_name = accessible.getRoleName()
        self.name = (accessible.name or "").strip()
        self.description = (accessible.description or "").strip()
        states = accessible.getState()
        self.visible = states.contains(pyatspi.STATE_VISIBLE)
        self.showing = states.contains(pyatspi.STATE_SHOWING)
        self.selected = states.contains(pyatspi.STATE_SELECTED)
        self.focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        self.focused = states.contains(pyatspi.STATE_FOCUSED)
        self.enabled = states.contains(pyatspi.STATE_SENSITIVE) or states.contains(
            pyatspi.STATE_ENABLED)
        self.checked = states.contains(pyatspi.STATE_CHECKED)
        self.editable = states.contains(pyatspi.STATE_EDITABLE)
        self.actions = []
        try:
            action = accessible.queryAction()
            self.actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            pass
        self.text = None
        try:
            text = accessible.queryText()
            self.text = text.getText(0, text.characterCount)
        except NotImplementedError:
            pass
        try:
            self.extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            self.extents = None
        # Scrolled out of its view it is neither visible nor showing, yet it keeps its place;
        # a hidden one has none.
        self.placed = self.visible or (self.extents is not None and self.extents.width > 0
                                       and self.extents.height > 0)

    @property
    def acts(self):
        """True when a user can do something with it besides focusing it."""
        return any(a.lower() not in ("setfocus", "") for a in self.actions)

    @property
    def is_control(self):
        return self.role in CONTROL_ROLES or self.acts or self.focusable

    def label(self):
        return "%s %r" % (self.role_name, self.name)

    def __repr__(self):
        extra = []
        if self.description:
            extra.append("desc=%r" % self.description)
        if self.actions:
            extra.append("actions=%s" % ",".join(self.actions))
        if self.text is not None:
            extra.append("text=%r" % self.text)
        flags = "".join(f for f, on in (("F", self.focusable), ("*", self.focused),
                                        ("x", self.checked), ("e", self.editable),
                                        ("-", not self.enabled)) if on)
        return "%s%s %r [%s] %s" % ("  " * len(self.path), self.role_name, self.name, flags,
                                   " ".join(extra))


class Event:
    """One watched event as it came: its kind and detail, and what its source was called then
    (a toast's name changes with the next toast)."""

    def __init__(self, event):
        self.type = event.type
        self.detail1 = event.detail1
        self.source = event.source
        try:
            self.role = event.source.getRole()
            self.name = (event.source.name or "").strip()
        except Exception:  # gone before it was asked
            self.role, self.name = None, ""


class Screen:
    """One tavri-a11y-screen process and its application in the AT-SPI registry."""

    # Xvfb now and then drops a connection that comes as another client leaves; a client that
    # meets this cannot start, and is started again (so many times at most).
    STARTS = 3

    def __init__(self, binary, state):
        self.state = state
        self._focus_events = []
        self._listener = lambda event: self._focus_events.append(event)
        pyatspi.Registry.registerEventListener(self._listener, "object:state-changed:focused")
        self.events = []
        self._watcher = lambda event: self.events.append(Event(event))
        pyatspi.Registry.registerEventListener(self._watcher, *WATCHED_EVENTS)
        self.process = None
        try:
            for start in range(self.STARTS):
                self._log = tempfile.TemporaryFile(mode="w+")
                self._output = b""
                self.process = subprocess.Popen([binary, state], stdin=subprocess.PIPE,
                                                stdout=subprocess.PIPE, stderr=self._log,
                                                bufsize=0)
                if self._wait_ready():
                    break
                log = self.log()
                if "could not connect to display" not in log or start == self.STARTS - 1:
                    raise Failure("%s: the client ended (%s) before it was ready:\n%s" %
                                  (state, self.process.returncode, log))
            self.application = self._find_application()
        except Failure:
            self.close()
            raise

    def log(self):
        """What the client wrote on its standard error so far."""
        self._log.seek(0)
        return self._log.read()

    def _answer(self, what):
        """The client's next line, or None when it ends before it says one. AT-SPI events are
        taken in while it is awaited, as they come."""
        ended = []

        def read(fd, _condition):
            chunk = os.read(fd, 65536)
            self._output += chunk
            if not chunk:
                ended.append(True)
                return False
            return True

        watch = GLib.io_add_watch(self.process.stdout.fileno(), GLib.PRIORITY_DEFAULT,
                                  GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, read)
        try:
            wait_for(lambda: b"\n" in self._output or ended,
                     "%s: the client to say %s" % (self.state, what), deadline_s=60)
        finally:
            if not ended:
                GLib.source_remove(watch)
        if b"\n" not in self._output:
            self.process.wait()
            return None
        line, self._output = self._output.split(b"\n", 1)
        return line.decode().strip()

    def _wait_ready(self):
        """True once the client says it is ready, False when it ends before."""
        while True:
            line = self._answer("it was ready")
            if line is None:
                return False
            if line == "ready":
                return True

    def _command(self, command, what):
        self.process.stdin.write(command.encode() + b"\n")
        line = self._answer(what)
        if line is None:
            raise Failure("%s: the client ended (%s) instead of answering %r:\n%s" %
                          (self.state, self.process.returncode, command, self.log()))
        return line

    def drawn_texts(self):
        """The texts the client's window draws, each with where it stands on the screen
        (text, x, y, width, height)."""
        line = self._command("texts", "what it draws")
        if not line.startswith("texts "):
            raise Failure("%s: asked what it draws, the client said %r" % (self.state, line))
        return json.loads(line[len("texts "):])

    def next_step(self):
        """Has the client take the state's next step and waits until it has settled."""
        line = self._command("next", "the next step came")
        if line != "ready":
            raise Failure("%s: %s" % (self.state, line))

    def _find_application(self):
        """The application of this process; the client registers it once its bridge is up,
        which may follow the window's showing, so the registry's announcements are awaited."""
        found = []
        desktop = pyatspi.Registry.getDesktop(0)

        def look():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        found.append(app)
                        return True
                except Exception:
                    continue
            return False

        listener = lambda event: None
        pyatspi.Registry.registerEventListener(listener, "object:children-changed")
        try:
            wait_for(look, self.state + ": the client's application in the registry")
        finally:
            pyatspi.Registry.deregisterEventListener(listener, "object:children-changed")
        return found[0]

    def walk(self):
        """Every node under the application that is on the page, in tree order, whether or not
        its view has it scrolled into sight (a screen reader reads both)."""
        nodes = []

        def visit(accessible, path):
            # Asked afresh: what was kept of an accessible may be out of date (one first met
            # out of sight offered no place on the screen then).
            accessible.clear_cache()
            node = Node(accessible, path)
            if path and not node.placed:
                return
            nodes.append(node)
            for i in range(accessible.childCount):
                child = accessible.getChildAtIndex(i)
                if child is not None:
                    visit(child, path + (i,))

        visit(self.application, ())
        return nodes

    def focused(self):
        """The node that gained the focus last, as its focus events tell."""
        for event in reversed(self._focus_events):
            if event.detail1 == 1:
                return Node(event.source, ())
        return None

    def press(self, key):
        """Presses and releases one key on the X server, as a user would."""
        pyatspi.Registry.generateKeyboardEvent(KEYSYMS[key], None, pyatspi.KEY_SYM)

    def type(self, character):
        """Types one Latin-1 character (its key symbol is its code)."""
        pyatspi.Registry.generateKeyboardEvent(ord(character), None, pyatspi.KEY_SYM)

    def tab(self):
        """Presses Tab and returns the node that takes the focus."""
        before = len(self._focus_events)
        self.press("Tab")
        wait_for(lambda: any(e.detail1 == 1 for e in self._focus_events[before:]),
                 self.state + ": a focus change after Tab")
        return Node([e for e in self._focus_events[before:] if e.detail1 == 1][-1].source, ())

    def close(self):
        """Lets the client end and passes on what it wrote on its standard error."""
        pyatspi.Registry.deregisterEventListener(self._listener, "object:state-changed:focused")
        pyatspi.Registry.deregisterEventListener(self._watcher, *WATCHED_EVENTS)
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        sys.stderr.write(self.log())
