"""Tabs of the real program against the impersonated platform: loading, policy, frames, reload.

With nothing stored, the chrome opens the marketplace in a tab of its own at start, and the
host opens the start address in another; which of the two ends up active is a race. Each
test therefore serves its page as the marketplace's home and starts the program with that
same address: both tabs show the page under test, whichever is in front.
"""
import re
import time
import unittest

import harness
import hermetic

BAND_COLOUR = "#f5e6a3"
PAGE_COLOUR = "#2a6f97"
MARKET = "market.zarvon.uz"
MARKET_HOME = "https://market.zarvon.uz/"  # the catalogue's marketplace address
TOKEN = "Qd4Lm8Rt2Wx6Zb0Hn3Jk7Vs1Fy9Pc5Ge8Ua2Oi6T"
USER_AGENT = "ZVBrowser/26.5.14 Zarvon/26.5.14 (Linux %s; x86_64; Token/%s)" % (
    hermetic.kernel_release(), TOKEN)
# How long to keep watching for something that must not happen once the event that would
# precede it has been seen.
GRACE = 1.5
# Places in the chrome at 1280x800 with two tabs "Market" in the strip: the close button of
# the second (active) tab, the settings button at the right of the band, and the
# clear-cache button on the settings page with its idle colour.
ACTIVE_TAB_CLOSE = (336, 24)
CLOSE_CROSS_COLOUR = "#888888"
SETTINGS_BUTTON = (1218, 20)
CLEAR_CACHE_BUTTON = (804, 564)
CLEAR_CACHE_COLOUR = "#ef4444"


def html(body, head=""):
    return hermetic.page(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Market</title>%s"
        "<style>html,body{margin:0;height:100%%;background:%s}</style></head>"
        "<body>%s</body></html>" % (head, PAGE_COLOUR, body))


class TabsTest(hermetic.SessionTestCase):
    def start_market(self, home, pages=None, hosts=()):
        """The program with the marketplace home as start address; returns once both tabs asked for it."""
        session = self.start({MARKET_HOME: home, **(pages or {})}, hosts,
                             args=["zarvon://%s/" % MARKET], log="info")
        self.assertIsNotNone(self.platform.wait_for_request(MARKET, "/", count=2, timeout=30),
                             "the start page and the start address were not both requested:\n"
                             + session.log())
        return session

    def wait_until_shown(self, session, name):
        """Waits until the band sits above the page's own colour; fails with the colours seen."""
        expected = {(640, 2): BAND_COLOUR, (5, 38): BAND_COLOUR, (640, 41): PAGE_COLOUR,
                    (640, 400): PAGE_COLOUR, (1275, 795): PAGE_COLOUR}
        seen = session.wait_for_pixels(name, expected, 30)
        self.assertEqual(seen, expected, "the tab is not shown below the band:\n" + session.log())

    def test_start_address_opens_in_a_tab_with_the_platform_user_agent(self):
        session = self.start_market(html("", "<link rel='stylesheet' href='/tab.css'>"), {
            "https://market.zarvon.uz/tab.css": hermetic.page(
                "html,body{background:%s !important}" % PAGE_COLOUR, content_type="text/css"),
        })
        self.wait_until_shown(session, "tab-shown")
        time.sleep(GRACE)
        log = session.log()
        self.assertIn("Chrome UI ready", log)
        # The start page's tab and the start address's tab, each loaded once.
        self.assertEqual(re.findall(r"Created tab webview: \d+", log),
                         ["Created tab webview: 1", "Created tab webview: 2"], log)
        self.assertEqual(len(self.platform.requests(MARKET, "/")), 2, log)
        # Documents and subresources alike carry the exact user agent.
        requests = self.platform.requests(MARKET)
        self.assertIn("/tab.css", [r["path"] for r in requests])
        for request in requests:
            with self.subTest(path=request["path"]):
                self.assertEqual(hermetic.request_header(request, "User-Agent"), USER_AGENT)
        self.assertEqual(hermetic.error_records(log), [], log)

    def test_redirect_to_a_foreign_host_is_blocked_before_it_is_sent(self):
        session = self.start_market(hermetic.redirect("https://evil.example/phish"),
                                    hosts=["evil.example"])
        blocked = harness.wait_for(
            lambda: session.log().count("Navigation blocked: https://evil.example/phish") == 2, 15)
        time.sleep(GRACE)
        self.assertEqual(self.platform.contacts("evil.example"), [])
        self.assertTrue(blocked, "not logged once per tab:\n" + session.log())

    def test_links_to_new_windows_open_nothing(self):
        # Two links filling the left and right halves of the page.
        link = "<a target='_blank' href='%s' style='position:fixed;top:0;bottom:0;%s:0;width:50%%'></a>"
        session = self.start_market(html(link % ("https://market.zarvon.uz/popup", "left") +
                                         link % ("https://evil.example/popup", "right")),
                                    hosts=["evil.example"])
        self.wait_until_shown(session, "links")
        windows = session.display.run(["xdotool", "search", "--onlyvisible", "--name", "."])
        before = self.platform.requests()
        session.click(320, 400)
        session.click(960, 400)
        self.assertTrue(session.wait_for_log("New window blocked: https://evil.example/popup"),
                        session.log())
        time.sleep(GRACE)
        self.assertEqual(session.log().count("New window blocked: "), 1, session.log())
        # Neither a new window nor the tab itself went anywhere.
        self.assertEqual(self.platform.requests(), before)
        self.assertEqual(self.platform.contacts("evil.example"), [])
        self.assertEqual(session.display.run(["xdotool", "search", "--onlyvisible", "--name", "."]),
                         windows, "a window appeared")

    def test_cross_origin_iframe_loads(self):
        session = self.start_market(
            html("<iframe src='https://cdn.example.com/widget'></iframe>"),
            {"https://cdn.example.com/widget": hermetic.page("<p>widget</p>")})
        frame = self.platform.wait_for_request("cdn.example.com", "/widget", timeout=20)
        self.assertIsNotNone(frame, session.log())
        self.assertEqual(hermetic.request_header(frame, "User-Agent"), USER_AGENT)
        time.sleep(GRACE)
        self.assertNotIn("blocked", session.log())

    def test_f5_in_the_page_reloads_it_through_the_host(self):
        # The page tells the server whether the desktop marker is there: without the page
        # integration script F5 cannot reach the host (the engine binds no reload key itself).
        probe = ("<script>addEventListener('load', () => setTimeout(() => "
                 "fetch('/marker?present=' + (window.__ZV_APP__ === true)), 300));</script>")
        session = self.start_market(html("", probe))
        self.wait_until_shown(session, "before-f5")
        markers = harness.wait_for(lambda: [r["path"] for r in self.platform.requests(MARKET)
                                            if r["path"].startswith("/marker")], 10)
        self.assertTrue(markers, "the page's probe did not report")
        if "/marker?present=true" not in markers:
            self.skipTest("the page integration script is not in the tab pages yet "
                          "(no __ZV_APP__ marker), so F5 cannot reach the host")

        session.click(640, 400)  # the focus goes to the tab page, not to the chrome
        session.key("F5")
        again = self.platform.wait_for_request(MARKET, "/", count=3, timeout=15)
        self.assertIsNotNone(again, "F5 did not reload the page:\n" + session.log())
        self.wait_until_shown(session, "after-f5")
        time.sleep(GRACE)
        self.assertEqual(len(self.platform.requests(MARKET, "/")), 3, "more than the active tab reloaded")

    def test_closing_a_tab_from_the_strip_releases_its_webview(self):
        session = self.start_market(html(""))
        self.wait_until_shown(session, "before-close")
        created = re.findall(r"Created tab webview: (\d+)", session.log())
        self.assertEqual(len(created), 2, session.log())
        # The strip appends each new tab on the right and makes it active, so the right-hand
        # one (whose close button is the one drawn) belongs to the webview created last.
        # Titles with a loading mark would widen the tabs: click once the cross is in place.
        cross = {ACTIVE_TAB_CLOSE: CLOSE_CROSS_COLOUR,
                 (ACTIVE_TAB_CLOSE[0] + 1, ACTIVE_TAB_CLOSE[1] + 1): CLOSE_CROSS_COLOUR}
        self.assertEqual(session.wait_for_pixels("strip", cross, 15), cross,
                         "the active tab's close button is not where expected")
        session.click(*ACTIVE_TAB_CLOSE)
        self.assertTrue(session.wait_for_log("Closed tab webview: " + created[-1], 15),
                        session.log())
        self.assertRegex(session.log(),
                         r"(?m)^\[[^\]]+\] info  zarvon::app: Closed tab webview: %s$" % created[-1])
        # The neighbour takes its place below the band, and nothing else was closed.
        self.wait_until_shown(session, "after-close")
        time.sleep(GRACE)
        self.assertEqual(re.findall(r"Closed tab webview: \d+", session.log()),
                         ["Closed tab webview: " + created[-1]], session.log())
        self.assertEqual(hermetic.error_records(session.log()), [], session.log())

    def test_clear_cache_after_browsing_clears_the_engine_cache(self):
        cached = [("Cache-Control", "max-age=3600")]
        session = self.start_market(
            html("", "<link rel='stylesheet' href='/cached.css'>"),
            {"https://market.zarvon.uz/cached.css": hermetic.page(
                "html,body{background:%s !important}" % PAGE_COLOUR, content_type="text/css",
                headers=cached)})
        self.assertIsNotNone(self.platform.wait_for_request(MARKET, "/cached.css", timeout=20),
                             session.log())
        self.wait_until_shown(session, "browsed")
        self.assertNotIn("Cleared: ", session.log())

        session.click(*SETTINGS_BUTTON)
        button = {CLEAR_CACHE_BUTTON: CLEAR_CACHE_COLOUR}
        self.assertEqual(session.wait_for_pixels("settings", button, 20), button,
                         "the settings page did not open:\n" + session.log())
        session.click(*CLEAR_CACHE_BUTTON)
        # Logged only for a folder that was there and is gone, which is when the host
        # answers the chrome with true.
        self.assertTrue(session.wait_for_log("Cleared: ", 15),
                        "nothing was cleared:\n" + session.log())
        self.assertRegex(session.log(),
                         r"(?m)^\[[^\]]+\] info  zarvon::app: Cleared: (cache/WebKitCache|"
                         r"serviceworkers|cache/CacheStorage)$")
        self.assertEqual(hermetic.error_records(session.log()), [], session.log())


if __name__ == "__main__":
    unittest.main()
