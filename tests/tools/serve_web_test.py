#!/usr/bin/python3
"""tools/serve-web as a static host: on one kept-alive HTTP/1.1 connection,
each answer with its length; gzip only for a client that accepts it, the same
bytes once decompressed; application/wasm; ETag and Last-Modified answered by
304; a request through a proxy (absolute form); nothing outside its folder;
the isolation headers unless --plain.

  serve_web_test.py SERVE_WEB"""
import gzip
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

SERVE_WEB = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "serve-web")
FILES = {"index.html": b"<!DOCTYPE html><title>t</title>" + b"<p>page</p>" * 200,
         "kzr.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 40,
         "kzr-icon-32.png": b"\x89PNG\r\n\x1a\n" + b"\0" * 64}


class Served:
    def __init__(self, directory, *options):
        self.process = subprocess.Popen([SERVE_WEB, "--port", "0", *options, directory], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        url = self.process.stdout.readline().strip()
        self.port = int(url.rstrip("/").rsplit(":", 1)[1])

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def get(connection, path, method="GET", **headers):
    connection.request(method, path, headers=headers)
    response = connection.getresponse()
    return response, response.read()


class ServeWebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.folder.name, "page")
        os.mkdir(cls.root)
        for name, data in FILES.items():
            with open(os.path.join(cls.root, name), "wb") as out:
                out.write(data)
        with open(os.path.join(cls.folder.name, "secret.txt"), "w") as out:
            out.write("outside")
        cls.plain = Served(cls.root, "--plain")
        cls.isolated = Served(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.plain.close()
        cls.isolated.close()
        cls.folder.cleanup()

    def test_one_connection_serves_each_file_with_its_type(self):
        connection = self.plain.connection()
        types = {"/": "text/html; charset=utf-8", "/kzr.wasm": "application/wasm", "/kzr-icon-32.png": "image/png"}
        for path, kind in types.items():
            response, body = get(connection, path)
            self.assertEqual((response.status, response.version), (200, 11), path)
            self.assertEqual(response.getheader("Content-Type"), kind, path)
            self.assertEqual(int(response.getheader("Content-Length")), len(body), path)
            self.assertFalse(response.will_close, f"{path}: the connection is not kept")
            self.assertEqual(body, FILES["index.html" if path == "/" else path[1:]], path)
        connection.close()

    def test_gzip_only_for_those_who_ask(self):
        connection = self.plain.connection()
        cases = [("gzip, deflate, br", "gzip"), ("gzip;q=0", None), ("", None), ("br", None), ("*", "gzip")]
        for accepted, encoding in cases:
            headers = {"Accept-Encoding": accepted} if accepted else {}
            response, body = get(connection, "/kzr.wasm", **headers)
            self.assertEqual(response.getheader("Content-Encoding"), encoding, accepted)
            self.assertEqual(response.getheader("Vary"), "Accept-Encoding", accepted)
            self.assertEqual(gzip.decompress(body) if encoding else body, FILES["kzr.wasm"], accepted)
            if encoding:
                self.assertLess(len(body), len(FILES["kzr.wasm"]), accepted)
        response, body = get(connection, "/kzr-icon-32.png", **{"Accept-Encoding": "gzip"})
        self.assertIsNone(response.getheader("Content-Encoding"), "a PNG is compressed already")
        connection.close()

    def test_validators_answered_by_not_modified(self):
        connection = self.plain.connection()
        response, _ = get(connection, "/kzr.wasm")
        tag, modified = response.getheader("ETag"), response.getheader("Last-Modified")
        self.assertTrue(tag and modified)
        cases = [({"If-None-Match": tag}, 304), ({"If-None-Match": f'"other", {tag}'}, 304),
                 ({"If-None-Match": '"other"'}, 200), ({"If-Modified-Since": modified}, 304),
                 ({"If-Modified-Since": "Thu, 01 Jan 1970 00:00:00 GMT"}, 200),
                 ({"If-None-Match": '"other"', "If-Modified-Since": modified}, 200)]
        for headers, status in cases:
            response, body = get(connection, "/kzr.wasm", **headers)
            self.assertEqual(response.status, status, headers)
            self.assertEqual(body, b"" if status == 304 else FILES["kzr.wasm"], headers)
            self.assertEqual(response.getheader("ETag"), tag, headers)
        connection.close()

    def test_head_absolute_form_and_what_is_not_there(self):
        connection = self.plain.connection()
        response, body = get(connection, "/kzr.wasm", method="HEAD")
        self.assertEqual((response.status, body), (200, b""))
        self.assertEqual(int(response.getheader("Content-Length")), len(FILES["kzr.wasm"]))
        response, body = get(connection, f"http://kzr.test:{self.plain.port}/kzr.wasm")
        self.assertEqual((response.status, body), (200, FILES["kzr.wasm"]), "a proxy's request")
        for path in ("/missing.js", "/../secret.txt", "/%2e%2e/secret.txt"):
            response, body = get(connection, path)
            self.assertEqual(response.status, 404, path)
            self.assertNotIn(b"outside", body, path)
        connection.close()

    def test_isolation_headers_unless_plain(self):
        for served, wanted in ((self.isolated, "same-origin"), (self.plain, None)):
            connection = served.connection()
            response, _ = get(connection, "/")
            self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), wanted)
            self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"),
                             "require-corp" if wanted else None)
            connection.close()


if __name__ == "__main__":
    unittest.main()
