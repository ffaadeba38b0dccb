#!/usr/bin/env python3
"""A tiny loopback web server for WML pages: serves a folder on 127.0.0.1 with .wml files
labelled text/vnd.wap.wml, as a WAP server would. Start at main(); it prints its URL, then serves
until it is stopped (or until --seconds have passed)."""
import argparse
import functools
import http.server
import threading


class WmlHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wml": "text/vnd.wap.wml; charset=utf-8",
        ".wmls": "text/vnd.wap.wmlscript",
        ".wbmp": "image/vnd.wap.wbmp",
    }

    def log_message(self, format, *args):  # quiet: the browser's run is what matters
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="the folder to serve")
    parser.add_argument("--port", type=int, default=0, help="0 lets the system choose")
    parser.add_argument("--seconds", type=float, default=0, help="stop after this long (0: never)")
    args = parser.parse_args()
    handler = functools.partial(WmlHandler, directory=args.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    if args.seconds > 0:
        threading.Timer(args.seconds, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
