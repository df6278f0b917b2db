"""The real program under Xvfb: window, chrome page over zv://, close, missing display."""
import os
import re
import shutil
import tempfile
import unittest

import harness

BAND_COLOUR = "#f5e6a3"


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Display()
        self.addCleanup(self.display.close)
        self.program = harness.Program(self.display)
        self.addCleanup(self.program.close)
        self.shots = os.environ.get("ZARVON_E2E_SCREENSHOTS", self.program.home)
        os.makedirs(self.shots, exist_ok=True)

    def find_window(self):
        ids = self.display.run(["xdotool", "search", "--onlyvisible", "--name", "^Zarvon$"]).split()
        return ids[0] if ids else None

    def test_full_screen_window_shows_the_chrome_and_closes_cleanly(self):
        window = harness.wait_for(self.find_window, 20)
        self.assertIsNotNone(window, "no visible window titled Zarvon:\n" + self.program.log())

        state = harness.wait_for(
            lambda: "_NET_WM_STATE_FULLSCREEN" in self.display.run(["xprop", "-id", window, "_NET_WM_STATE"]), 10)
        self.assertTrue(state, "the window is not full-screen")
        geometry = self.display.run(["xdotool", "getwindowgeometry", window])
        self.assertIn("Geometry: %dx%d" % harness.SCREEN, geometry)
        # The icon's largest image: 256 x 256, opaque, the band colour in its corner.
        icon = self.display.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"])[:60]
        self.assertRegex(icon, r"_NET_WM_ICON\s*=\s*256, 256, %d," % 0xFFF5E6A3)

        # The chrome page is served over zv:// and painted: its band carries the band colour,
        # and the home page is drawn below it.
        path = os.path.join(self.shots, "e2e-home.png")

        def band_painted():
            self.display.screenshot(path)
            return self.display.pixel(path, 640, 2) == BAND_COLOUR and \
                self.display.pixel(path, 640, 400) != BAND_COLOUR
        self.assertTrue(harness.wait_for(band_painted, 30, 0.5),
                        "chrome page not painted; top pixel %s\n%s" % (
                            self.display.pixel(path, 640, 2), self.program.log()))
        self.assertEqual(self.display.pixel(path, 5, 38), BAND_COLOUR)
        self.assertNotEqual(self.display.pixel(path, 5, 42), BAND_COLOUR, "the band is 40 px high")

        data = os.path.join(self.program.home, "config", "zv_browser")
        self.assertTrue(os.path.isdir(os.path.join(data, "chrome_data")))
        self.assertTrue(os.path.isdir(os.path.join(data, "webview_data")))

        # Alt+F4 through the window manager asks the window to close: status 0, quickly.
        self.display.run(["xdotool", "windowactivate", "--sync", window])
        self.display.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
        status = self.program.wait(10)
        self.assertEqual(status, 0, "did not end with 0 after the close request:\n" + self.program.log())
        self.assertNotRegex(self.program.log(), re.compile(r"\berror\b"), self.program.log())


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_the_status_is_1_with_the_message(self):
        program = harness.Program(None, log="")
        self.addCleanup(program.close)
        self.assertEqual(program.wait(30), 1)
        log = program.log()
        self.assertIn("Zarvon - System Error", log)
        self.assertIn("WebKitGTK 6.0 topilmadi!", log)
        self.assertIn("Yuklab olish: https://", log)
        # Nothing was created: the check comes before the data folders.
        self.assertFalse(os.path.exists(os.path.join(program.home, "config", "zv_browser")))


class PendingUpdateTest(unittest.TestCase):
    """A pending update at start: with no display, going past it would end with status 1."""

    def start_with_pending(self, version):
        home = tempfile.mkdtemp(prefix="zarvon-e2e-")
        self.addCleanup(shutil.rmtree, home, True)
        updates = os.path.join(home, "data", "zv_browser", "updates")
        os.makedirs(updates)
        record = os.path.join(home, "installer-args")
        installer = os.path.join(updates, "pending_update.exe")
        with open(installer, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' % record)
        os.chmod(installer, 0o700)
        with open(os.path.join(updates, "pending_update.json"), "w") as f:
            f.write('{"version":"%s","release_notes":"","mandatory":false}' % version)
        program = harness.Program(None, log="info", env={
            "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data")})
        self.addCleanup(program.close)
        return program, updates, record

    def test_a_newer_update_starts_the_installer_and_ends_with_0(self):
        program, updates, record = self.start_with_pending("99.0.0")
        self.assertEqual(program.wait(30), 0, program.log())
        def recorded():
            if not os.path.exists(record):
                return None
            with open(record) as f:
                return f.read()
        arguments = harness.wait_for(recorded, 10)
        self.assertEqual(arguments.split(), ["/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES",
                                             "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"])
        self.assertNotIn("System Error", program.log(), "no runtime check after the installer")

    def test_an_older_update_is_cleared_and_start_up_goes_on(self):
        program, updates, record = self.start_with_pending("1.0.0")
        self.assertEqual(program.wait(30), 1, "goes on to the runtime check:\n" + program.log())
        self.assertIn("Pending update ", program.log())
        self.assertFalse(os.path.exists(os.path.join(updates, "pending_update.json")))
        self.assertFalse(os.path.exists(record))


if __name__ == "__main__":
    unittest.main()
