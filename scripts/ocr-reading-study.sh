#!/usr/bin/env bash
# The reading study: renders the screen set in tests/bench/reading_screens
# (1920x1080 pages: light, dark, small print, code, chat, a page over a
# picture, German, Russian) with headless Chromium, takes each page's true
# text from its HTML, and has ocr_reading_bench print, per reading option and
# screen, the CPU seconds one read costs and the share of the true words it
# found. Needs chromium and ImageMagick's convert.
# Usage: scripts/ocr-reading-study.sh [bench] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/tests/bench/ocr_reading_bench}"
rounds="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp "$here"/tests/bench/reading_screens/*.html "$work/"
# The picture behind the travel page: a fixed-seed plasma, blurred like a
# photograph's out-of-focus background.
convert -size 1920x1080 -seed 7 plasma:steelblue-darkorange -blur 0x3 "$work/backdrop.png"

for page in "$work"/*.html; do
  name="$(basename "$page" .html)"
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1920,1080 \
    --screenshot="$work/$name.png" "file://$page" >/dev/null 2>&1
  # The true text: every text node outside the head, which is what the page
  # shows (each page fits the screen, hiding what would overflow). The
  # languages to read with come from the page's ocr-languages meta tag.
  python3 - "$page" "$work/$name" <<'PY'
import sys
from html.parser import HTMLParser

class Text(HTMLParser):
    def __init__(self):
        super().__init__()
        self.hidden = 0
        self.parts = []
        self.languages = "eng"
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("head", "style", "script"):
            self.hidden += 1
        if tag == "meta" and attrs.get("name") == "ocr-languages":
            self.languages = attrs["content"]
    def handle_endtag(self, tag):
        if tag in ("head", "style", "script"):
            self.hidden -= 1
    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)

page, out = sys.argv[1], sys.argv[2]
parser = Text()
parser.feed(open(page, encoding="utf-8").read())
open(out + ".txt", "w", encoding="utf-8").write(" ".join(parser.parts))
open(out + ".lang", "w").write(parser.languages)
PY
done
# Tesseract reports the diacritics it drops on stderr, between the rows.
"$bench" "$work" "$rounds" 2> >(grep -v "^Detected [0-9]* diacritics" >&2)
