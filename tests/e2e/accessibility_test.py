#!/usr/bin/python3
"""The program as a screen reader meets it: the accessibility tree read over AT-SPI.

Starts a private session bus (the accessibility bus comes up on it), a private X server and the
real program, then finds the window's parts by role and name, checks where they are, and
presses "UNDO" and "REDO" through their click action as a screen reader would.

Nothing outside the test takes part: the bus, the accessibility bus and the registry are the
test's own, the test and the program both go to that accessibility bus by its address (never to
one an X server or a desktop session names), and home and the XDG folders are fresh, so that no
daemon, bus address or input method setting left by anything that ran before can reach it.

Usage: accessibility_test.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PROGRAM = None

# The stored layout, in client-area coordinates (left, top, width, height).
ANIMATION_BOUNDS = (0, 180, 106, 100)
UNDO_BOUNDS = (117, 204, 76, 64)
REDO_BOUNDS = (207, 204, 76, 64)

TIMEOUT = 60  # seconds; generous for a loaded machine

# The display scale the program inherits: a client-area pixel is a block of SCALE x SCALE pixels
# on the screen, and the window's place on the screen is counted in those.
SCALE = int(os.environ.get("GDK_SCALE") or "1")


def wait_for(what, condition, timeout=TIMEOUT):
    """Polls condition() until it returns something true; fails the test with `what` (a text, or a
    function that tells it at the time of the failure) if not."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = condition()
        except GLib.Error:
            result = None  # the tree is still being built
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what() if callable(what) else what}")
        time.sleep(0.05)


def application_title(program):
    """The application title the program gives itself: its file name up to the first full stop,
    every letter after the first in lower case."""
    name = os.path.basename(program).split(".")[0]
    return name[:1] + name[1:].lower()


def descendants(accessible):
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def extents(accessible):
    box = Atspi.Component.get_extents(accessible, Atspi.CoordType.WINDOW)
    return (box.x, box.y, box.width, box.height)


def centre(bounds):
    left, top, width, height = bounds
    return (left + width // 2, top + height // 2)


def accessibility_bus_address():
    """Asks the session bus for the accessibility bus, which starts it: the call returns once the
    bus is up, with its address."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, TIMEOUT * 1000,
                              None)
    return reply.unpack()[0]


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as reader:
        while not number.endswith(b"\n"):
            c = reader.read(1)
            if not c:
                server.kill()
                raise RuntimeError("Xvfb did not report its display")
            number += c
    return server, ":" + number.decode().strip()


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.display = start_x_server()
        # The test reads the tree on the bus the program writes it to.
        os.environ["AT_SPI_BUS_ADDRESS"] = accessibility_bus_address()
        os.environ["DISPLAY"] = cls.display
        env = dict(os.environ, GDK_BACKEND="x11")
        # What the other window tests switch off is the subject here.
        env.pop("GTK_A11Y", None)
        env.pop("NO_AT_BRIDGE", None)
        cls.program = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL)
        try:
            cls.find_parts()
        except BaseException:
            cls.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        status = cls.stop()
        # Ended as a session ends it, the program closes its window and ends cleanly; the
        # sanitizer builds check it for leaks on the way out.
        if status != 0:
            raise AssertionError(f"the program ended with status {status} on SIGTERM")

    @classmethod
    def stop(cls):
        cls.program.terminate()
        try:
            cls.program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            cls.program.kill()
            cls.program.wait()
        cls.server.terminate()
        cls.server.wait()
        return cls.program.returncode

    @classmethod
    def find_parts(cls):
        def application():
            if cls.program.poll() is not None:
                raise AssertionError(f"the program ended with status {cls.program.returncode}")
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == cls.program.pid:
                    return app
            return None

        cls.application = wait_for("the program on the accessibility bus", application)

        def parts():
            found = {}
            for accessible in descendants(cls.application):
                role = accessible.get_role()
                name = accessible.get_name()
                if role == Atspi.Role.PUSH_BUTTON and name in ("UNDO", "REDO"):
                    found[name] = accessible
                elif role == Atspi.Role.IMAGE:
                    found["image"] = accessible
                elif role == Atspi.Role.TEXT:
                    found["editor"] = accessible
                elif role == Atspi.Role.FRAME:
                    found["frame"] = accessible
            return found if len(found) == 5 else None

        found = wait_for("the frame, UNDO, REDO, the image and the editor", parts)
        cls.frame = found["frame"]
        cls.undo = found["UNDO"]
        cls.redo = found["REDO"]
        cls.image = found["image"]
        cls.editor = found["editor"]

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL)

    def window_origin(self):
        """The window's client origin on the screen in screen pixels (no window manager: the
        window is all client area)."""
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$",
                              "getwindowgeometry", "--shell"],
                             env=dict(os.environ, DISPLAY=self.display), check=True, capture_output=True,
                             text=True).stdout
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def editor_text(self):
        return Atspi.Text.get_text(self.editor, 0, Atspi.Text.get_character_count(self.editor))

    def wait_for_text(self, expected):
        wait_for(lambda: f"the editor to hold {expected!r} (it holds {self.editor_text()!r})",
                 lambda: self.editor_text() == expected)

    def editor_focused(self):
        return self.editor.get_state_set().contains(Atspi.StateType.FOCUSED)

    def click_action(self, button):
        self.assertIn("Action", button.get_interfaces(), f"{button.get_name()} has no actions")
        count = Atspi.Action.get_n_actions(button)
        with warnings.catch_warnings():
            # Marked deprecated in this libatspi, whose successor is not introspected.
            warnings.simplefilter("ignore", DeprecationWarning)
            names = [Atspi.Action.get_action_name(button, i) for i in range(count)]
        self.assertIn("click", names)
        self.assertTrue(Atspi.Action.do_action(button, names.index("click")))

    def test_the_application_is_named_and_described(self):
        # Named after its file, as the desktop knows it; described by its application title.
        self.assertEqual(self.application.get_name(), os.path.basename(PROGRAM))
        self.assertEqual(self.application.get_description(), application_title(PROGRAM))
        self.assertEqual(self.frame.get_name(), "Form1")

    def test_buttons_and_animation_lie_where_they_are_painted(self):
        self.assertEqual(extents(self.frame)[:2], (0, 0))
        for accessible, bounds in ((self.undo, UNDO_BOUNDS), (self.redo, REDO_BOUNDS),
                                   (self.image, ANIMATION_BOUNDS)):
            with self.subTest(accessible.get_name()):
                self.assertEqual(extents(accessible), bounds)
                states = accessible.get_state_set()
                self.assertTrue(states.contains(Atspi.StateType.VISIBLE))
                self.assertTrue(states.contains(Atspi.StateType.SENSITIVE))
                # The flat buttons never take the keyboard focus; neither do their stand-ins.
                self.assertFalse(states.contains(Atspi.StateType.FOCUSABLE))

    def test_the_animation_is_an_image_with_a_description(self):
        self.assertEqual(self.image.get_description(), "Animation")
        self.assertEqual(self.image.get_name(), "Animation")

    def test_the_editor_has_a_label(self):
        self.assertEqual(self.editor.get_name(), "Editor")
        self.assertTrue(self.editor.get_state_set().contains(Atspi.StateType.EDITABLE))

    def start_typing(self, words):
        """Types words into an emptied editor. The history keeps a word and the space before it
        as one action: "a b c" is three."""
        if not self.editor_focused():
            # No window manager hands out the focus; give it the way one would.
            self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Form1$", "windowfocus", "--sync")
        wait_for("the editor to have the keyboard focus", self.editor_focused)
        self.xdotool("key", "ctrl+a", "BackSpace")
        self.wait_for_text("")
        # Keys of the keyboard map: the program reads them in order at any pace.
        self.xdotool("type", "--delay", "2", "--", words)
        self.wait_for_text(words)

    def test_click_actions_undo_and_redo_as_pointer_clicks_do(self):
        # Two actions, so that each click shows it took back one and only one.
        self.start_typing("hello world")

        self.click_action(self.undo)
        self.wait_for_text("hello")
        self.click_action(self.redo)
        self.wait_for_text("hello world")
        self.assertTrue(self.editor_focused(), "the clicks left the keyboard focus in the editor")

        # The stand-ins lie over the painted buttons without catching the pointer: a pointer
        # click at the centre of the accessible "UNDO" reaches the painted button and shares the
        # history the click action used.
        origin = self.window_origin()
        x, y = centre(extents(self.undo))
        self.xdotool("mousemove", str(origin[0] + x * SCALE), str(origin[1] + y * SCALE), "click",
                     "1")
        self.wait_for_text("hello")
        self.click_action(self.undo)
        self.wait_for_text("")
        self.click_action(self.redo)
        self.wait_for_text("hello")

    def test_keyboard_shortcuts_share_the_buttons_history(self):
        self.start_typing("a b c")
        for shortcut in ("ctrl+z", "ctrl+y", "ctrl+shift+z"):
            with self.subTest(shortcut):
                if shortcut == "ctrl+z":
                    self.xdotool("key", shortcut)
                    self.wait_for_text("a b")
                    self.click_action(self.redo)
                else:
                    self.click_action(self.undo)
                    self.wait_for_text("a b")
                    self.xdotool("key", shortcut)
                self.wait_for_text("a b c")

    def test_keyboard_undo_goes_back_a_hundred_actions(self):
        words = " ".join(f"w{i}" for i in range(101))
        self.start_typing(words)
        self.xdotool("key", "--repeat", "101", "--delay", "2", "ctrl+z")
        # Typed after the undos in the same stream of keys, so seen only once they are through.
        self.xdotool("type", "--", "!")
        self.wait_for_text("w0!")


# What would send the test, the program or the buses they start elsewhere: to another session
# bus or accessibility bus, another X server, an input method daemon of another session.
FOREIGN_VARIABLES = ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                     "IBUS_ADDRESS", "GTK_IM_MODULE", "XDG_SESSION_TYPE")


def run_in_a_session_of_its_own():
    """Runs this script again on a private session bus (the accessibility bus is started on it
    and ends with it, and a desktop's own screen reader never sees the test's program), with a
    fresh home and XDG folders that go when it ends. Returns its exit status."""
    home = tempfile.mkdtemp(prefix="animpad-a11y-")
    try:
        env = {name: value for name, value in os.environ.items()
               if name not in FOREIGN_VARIABLES and not name.startswith("XDG_")}
        env.update(HOME=home, ANIMPAD_A11Y_TEST_BUS="private")
        for variable, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                                 ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache"),
                                 ("XDG_RUNTIME_DIR", "runtime")):
            env[variable] = os.path.join(home, folder)
            os.makedirs(env[variable], mode=0o700)
        return subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv],
                              env=env, check=False).returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    global PROGRAM
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv[1])
    if os.environ.get("ANIMPAD_A11Y_TEST_BUS") != "private":
        sys.exit(run_in_a_session_of_its_own())
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
