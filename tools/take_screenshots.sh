#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of the AppStream metainfo from the real program under Xvfb: a sample
# notebook in English, light and dark at 1280 x 800 and narrow at 480 x 800.
# Usage: tools/take_screenshots.sh [BUNDLE_DIR [OUTPUT_DIR]]
# (defaults: build/bundle and packaging/screenshots)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "${1:-$here/build/bundle}")
output=$(realpath "${2:-$here/packaging/screenshots}")

if [ -z "${PELMORA_SCREENSHOT_DISPLAY:-}" ]; then
  exec env PELMORA_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$bundle" "$output"
fi

work=$(mktemp -d)
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$output"

# A notebook: the shared settings, then entries of several sections.
notebook() {  # THEME
  export XDG_DATA_HOME=$work/$1
  cat > "$work/settings.json" <<JSON
{"format":"app.tarvo.pelmora","version":2,"revisions":[{"revision":"settings-$1","key":"config",
"parents":[],"modifiedUtc":"2026-12-01T09:00:00.000Z","data":{"theme":"$1","language":"en"}}]}
JSON
  cli=$bundle/pelmora-cli
  "$cli" import-backup "$work/settings.json" >/dev/null
  "$cli" add --section note --title "Ideas for the garden" \
    --body "Plant the tulip bulbs before the first frost; ask about the old apple tree." \
    --tag garden --flag green >/dev/null
  "$cli" add --section task --title "Renew the passport" --due 2027-01-15 --flag red >/dev/null
  "$cli" add --section shopping --title "Weekend market" --body "Apples, bread, cheese" >/dev/null
  "$cli" add --section recipe --title "Lentil soup" \
    --body "Onions, carrots, red lentils, cumin; simmer for twenty minutes." --tag soup >/dev/null
  "$cli" add --section idea --title "A reading corner by the window" --tag home >/dev/null
  "$cli" add --section snippet --title "Resize all photos" \
    --body "mogrify -resize 50% *.jpg" --tag shell >/dev/null
  "$cli" add --section homework --title "Essay on rivers" --due 2027-01-08 >/dev/null
  "$cli" add --section note --title "Book club" --body "Next meeting on Thursday at Anna's." \
    --flag blue >/dev/null
}

shot() {  # NAME WIDTH
  "$bundle/pelmora" & program=$!
  "$here/tests/host/wait_for_control.py" home-screen 30
  window=$(xdotool search --sync --onlyvisible --name '^pelmora$' | head -1)
  xdotool windowsize "$window" "$2" 800
  sleep 1
  # The wide layout lists the sections at the side: show all entries.
  [ "$2" -ge 700 ] && xdotool mousemove --window "$window" 88 68 click 1
  sleep 2
  import -window "$window" "$output/$1.png"
  kill "$program"; wait "$program" 2>/dev/null || true; program=
  echo "$output/$1.png: $(identify -format '%wx%h' "$output/$1.png")"
}

notebook light
shot home-light 1280
shot home-narrow 480
notebook dark
shot home-dark 1280
