"""The impersonated platform itself: TLS, name resolution and confinement, and the program inside it."""
import json
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import hermetic

PROBE_AGENT = "E2E-Probe/1"
FETCH = r"""
import json, socket, ssl, sys, urllib.error, urllib.request
class Stay(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None
context = ssl.create_default_context(cafile=sys.argv[2] or None)
opener = urllib.request.build_opener(Stay, urllib.request.HTTPSHandler(context=context))
request = urllib.request.Request(sys.argv[1], headers={"User-Agent": "%s"})
try:
    try:
        response = opener.open(request, timeout=10)
    except urllib.error.HTTPError as answer:
        response = answer
    print(json.dumps([response.status, response.headers.get("Location"), response.read().decode()]))
except urllib.error.URLError as error:
    kinds = ((socket.gaierror, "unresolved"), (ConnectionRefusedError, "refused"),
             (ssl.SSLCertVerificationError, "untrusted"))
    print(json.dumps([kind for cls, kind in kinds if isinstance(error.reason, cls)] or [repr(error)]))
""" % PROBE_AGENT


class PlatformTest(unittest.TestCase):
    def setUp(self):
        self.platform = hermetic.Platform({
            "https://market.zarvon.uz/": hermetic.page("<p>market home</p>"),
            "https://market.zarvon.uz/moved?to=out": hermetic.redirect("https://evil.example/landing"),
            "https://a.b.zarvon.uz/deep": hermetic.page("deep", content_type="text/plain"),
        }, hosts=["evil.example"])
        self.addCleanup(self.platform.close)

    def fetch(self, url, cafile=None):
        """One GET from inside the namespace by OpenSSL's default trust, redirects not followed."""
        result = self.platform.run([sys.executable, "-c", FETCH, url, cafile or ""], timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def test_test_hosts_answer_over_trusted_tls_and_each_request_is_logged(self):
        cases = [
            ("https://market.zarvon.uz/", [200, None, "<p>market home</p>"]),
            ("https://market.zarvon.uz/moved?to=out", [302, "https://evil.example/landing", ""]),
            ("https://market.zarvon.uz/nowhere", [404, None, "Not Found"]),
            ("https://zarvon.uz/", [404, None, "Not Found"]),
            ("https://a.b.zarvon.uz/deep", [200, None, "deep"]),
            ("https://evil.example/landing", [404, None, "Not Found"]),
        ]
        for url, expected in cases:
            with self.subTest(url=url):
                self.assertEqual(self.fetch(url), expected)

        requests = self.platform.requests()
        self.assertEqual([(r["host"], r["sni"], r["method"], r["path"]) for r in requests], [
            ("market.zarvon.uz", "market.zarvon.uz", "GET", "/"),
            ("market.zarvon.uz", "market.zarvon.uz", "GET", "/moved?to=out"),
            ("market.zarvon.uz", "market.zarvon.uz", "GET", "/nowhere"),
            ("zarvon.uz", "zarvon.uz", "GET", "/"),
            ("a.b.zarvon.uz", "a.b.zarvon.uz", "GET", "/deep"),
            ("evil.example", "evil.example", "GET", "/landing"),
        ])
        self.assertTrue(all(hermetic.request_header(r, "user-agent") == PROBE_AGENT for r in requests))
        self.assertEqual(self.platform.wait_for_request("market.zarvon.uz", "/", timeout=0)["status"], 200)
        self.assertIsNone(self.platform.wait_for_request("market.zarvon.uz", "/", count=2, timeout=0.2))

    def test_nothing_else_resolves_or_connects_and_the_machine_is_untouched(self):
        started = time.monotonic()
        self.assertEqual(self.fetch("https://not-listed.example/"), ["unresolved"])
        self.assertEqual(self.fetch("https://203.0.113.7/"), ["refused"])
        self.assertLess(time.monotonic() - started, 5, "a refusal waited for a time-out")
        self.assertEqual(self.platform.records(), [])

        # A client that does not trust the run's CA is turned away, and the server says so.
        with tempfile.TemporaryDirectory() as other:
            other_ca = hermetic.make_certificates(other, [])["ca"]
            self.assertEqual(self.fetch("https://market.zarvon.uz/", other_ca), ["untrusted"])
        self.assertTrue(harness.wait_for(lambda: self.platform.contacts("market.zarvon.uz"), 5))
        self.assertEqual([r["event"] for r in self.platform.records()], ["tls_error"])

        with open("/etc/hosts", encoding="utf-8") as f:
            self.assertNotIn("market.zarvon.uz", f.read())
        probe = subprocess.run(["getent", "hosts", "market.zarvon.uz"], stdout=subprocess.PIPE,
                               check=False)
        self.assertNotEqual(probe.returncode, 0, "the test hosts leaked out of the namespace")


class ProgramInsideTest(hermetic.SessionTestCase):
    def test_program_runs_inside_the_namespaces_with_a_start_address(self):
        session = self.start({"https://market.zarvon.uz/": hermetic.page("<p>market</p>")},
                             args=["https://market.zarvon.uz/"])
        self.assertIsNotNone(session.window(), "no window:\n" + session.log())
        colours = session.wait_for_pixels("hermetic-chrome", {(640, 2): "#f5e6a3"}, 30)
        self.assertEqual(colours[(640, 2)], "#f5e6a3", "chrome not painted:\n" + session.log())

        # The program and the engine's helpers live in the platform's namespaces, where the
        # platform is all there is.
        processes = self.platform.run(["ps", "-e", "-o", "comm="]).stdout.split()
        self.assertIn("zarvon", processes)
        # comm is cut at 15 characters
        self.assertIn("WebKitWebProces", processes)
        self.assertIn("WebKitNetworkPr", processes)
        self.assertIn("Initial URL from CLI: https://market.zarvon.uz/", session.log())
        self.assertEqual(hermetic.error_records(session.log()), [], session.log())


if __name__ == "__main__":
    unittest.main()
