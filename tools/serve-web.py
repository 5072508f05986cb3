#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1, cross-origin isolated.

    tools/serve-web.py DIR [PORT]

Pages that start threads need SharedArrayBuffer, which a browser offers only to a
cross-origin isolated page: every response carries the two isolation headers. Only regular
files under DIR are served (no listings, no links out of it). PORT 0, or none, takes a free
port. The first line on standard output is the address: "Serving DIR at http://127.0.0.1:PORT/".
"""

import http.server
import os
import sys
import urllib.parse

ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
    # A rebuilt page is seen at the next reload.
    "Cache-Control": "no-store",
}


class IsolatedFileHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        for name, value in ISOLATION_HEADERS.items():
            self.send_header(name, value)
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        root = os.path.realpath(self.directory)
        real = os.path.realpath(path)
        if os.path.commonpath([root, real]) != root or not os.path.isfile(real):
            self.send_error(404, "Not found")
            return None
        # Serve the checked file, not a name that could change meaning in between.
        self.path = "/" + urllib.parse.quote(os.path.relpath(real, root).replace(os.sep, "/"))
        return super().send_head()

    def list_directory(self, path):
        self.send_error(404, "Not found")
        return None

    def log_message(self, format, *args):
        if os.environ.get("SERVE_WEB_LOG"):
            super().log_message(format, *args)


def main(argv):
    if len(argv) not in (2, 3) or argv[1] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    directory = os.path.abspath(argv[1])
    if not os.path.isdir(directory):
        print(f"serve-web.py: {directory} is not a folder", file=sys.stderr)
        return 2
    port = int(argv[2]) if len(argv) == 3 else 0

    def handler(*args, **kwargs):
        return IsolatedFileHandler(*args, directory=directory, **kwargs)

    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        print(f"serve-web.py: cannot serve on 127.0.0.1:{port}: {error.strerror}; choose another port", file=sys.stderr)
        return 1
    print(f"Serving {directory} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
