#!/usr/bin/python3
"""Screenshots of the score server's page for docs/server.md: the hard list as a
phone and a desktop browser show it, from the real vexa-scores and Debian's
headless chromium.

    /usr/bin/python3 docs/server/take.py [BUILD_DIR]

BUILD_DIR defaults to build; the pictures are written beside this file.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

ENTRIES = [("Ada", 912400, 2), ("Jun Bix", 734022, 2), ("Mira", 518300, 2), ("Oskar", 402115, 2),
           ("Pia", 251000, 2), ("Quen", 120450, 2), ("Rolf", 64000, 2), ("Sel & Co", 22500, 2),
           ("Tam", 9261, 2), ("Uli", 1000, 2), ("Easy One", 50, 0)]


def main(argv):
    os.environ["VEXA_BUILD_DIR"] = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
    from score_server import ScoreServer, chromium, seed_scores

    server = ScoreServer("--rate-limit", "0")
    try:
        server.start()
        seed_scores(server, ENTRIES)
        url = server.url("/scores.php?difficulty=2")
        chromium(url, "--screenshot=" + os.path.join(HERE, "scores_phone.png"), width=412, height=760)
        chromium(url, "--screenshot=" + os.path.join(HERE, "scores_desktop.png"), width=1024, height=760)
    finally:
        server.stop()


if __name__ == "__main__":
    main(sys.argv)
