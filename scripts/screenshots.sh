#!/usr/bin/env bash
# Makes the README's pictures from the real program: it runs Quintorb.exe under Wine in a private
# Xvfb with trayer as the notification area, drives it with the end-to-end test driver (the
# clipboard, the Ctrl+Shift chord) and real clicks on its tray icon (xdotool), and cuts the
# pictures out of screenshots (ImageMagick `import`):
#   docs/images/tray.png    the tray icon (slot B active), enlarged 4 times, pixel for pixel
#   docs/images/viewer.png  the viewer with both slots filled
#   docs/images/exit.png    the exit dialog
#   docs/images/viewer-150.png  the viewer at 150 % (the prefix at 144 dpi)
# Run it again when the look changes, and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/e2e-env.sh

scripts/deps.sh
e2e_build_programs
work=build/screenshots
mkdir -p "$work" docs/images
e2e_setup "$work" fresh

quintorb=$(e2e_program Quintorb)
qdriver=$(e2e_program qdriver)
driver() { "$WINE" "$qdriver" "$@"; }
# The value of key=... in the first line of the driver's answer that has it.
field() { tr ' ' '\n' | sed -n "s/^$1=//p" | head -n1; }
utf8_hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
sjis_hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -d ' \n'; }
# The docked icon in trayer as "WxH+X+Y" on the screen.
tray_icon() {
  xwininfo -root -tree | awk '/\("panel" "trayer"\)/ {p=1; next}
    p && /\("explorer.exe"/ {split($(NF-1), size, "+"); print size[1] $NF; exit}'
}
icon_docked() { [[ -n $(tray_icon) ]]; }  # asked again at every try
center_of() { # WxH+X+Y -> "x y" of its middle
  local g=$1 w h x y
  IFS='x+' read -r w h x y <<<"$g"
  echo "$((x + w / 2)) $((y + h / 2))"
}
shot() { import -window root "$work/screen.png"; }
crop() { # area, margin, output, [extra convert options]
  local area=$1 margin=$2 out=$3 w h x y
  shift 3
  IFS='x+' read -r w h x y <<<"$area"
  convert "$work/screen.png" -crop "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))" \
    +repage "$@" -strip "$out"
  echo "wrote $out"
}
window_area() { # class -> WxH+X+Y of its single top-level window
  local rec
  rec=$(driver find "$1")
  echo "$(field w <<<"$rec")x$(field h <<<"$rec")+$(field x <<<"$rec")+$(field y <<<"$rec")"
}
click() { # x y button: the pointer comes in from elsewhere, as Wine needs for a new icon
  xdotool mousemove --sync $(($1 - 60)) $(($2 - 60)) mousemove --sync "$1" "$2" click "$3"
}
# Wine now and then docks an icon that never gets a pointer event; docked again by a new tray
# host, it does (the end-to-end harness does the same).
redock() {
  echo "the tray icon got no pointer event (Wine): the tray host is replaced"
  scripts/e2e-restart-tray.sh
  e2e_wait_until 20 icon_docked
}
front_is_form1() { [[ $(driver foreground | field class) == TForm1 ]]; }

# Starts the program and fills both slots, slot B active; sets program (its PID) and notify.
start_and_fill() {
  "$WINE" "$quintorb" &
  program=$!
  driver wait TForm1 exists 30000 >/dev/null
  e2e_wait_until 20 icon_docked

  local form children
  form=$(driver find TForm1 | field hwnd)
  children=$(driver children "$form")
  notify=$(grep 'class=TNotifyWindow' <<<"$children" | field hwnd)
  # Memo1 (slot A) at the top, Memo2 (slot B) below it; the marker is the EDIT never shown.
  local memo1 memo2 marker
  memo1=$(grep 'class=Edit' <<<"$children" | grep ' y=0 ' | field hwnd)
  memo2=$(grep 'class=Edit' <<<"$children" | while read -r line; do
    style=$(field style <<<"$line")
    if ((style & 0x10000000)); then echo "$(field y <<<"$line") $(field hwnd <<<"$line")"; fi
  done | sort -n | tail -n1 | cut -d' ' -f2)
  marker=$(grep 'class=Edit' <<<"$children" | while read -r line; do
    style=$(field style <<<"$line")
    ((style & 0x10000000)) || field hwnd <<<"$line"
  done)

  driver clip-set-hex "$(sjis_hex "$slot_a")" >/dev/null
  driver wait-text "$memo1" "$(utf8_hex "$slot_a")" 10000 >/dev/null
  driver press-keys "$marker" "$(utf8_hex B)" 200 10000 ctrl shift >/dev/null
  driver clip-set-hex "$(sjis_hex "$slot_b")" >/dev/null
  driver wait-text "$memo2" "$(utf8_hex "$slot_b")" 10000 >/dev/null
  e2e_wait_until 20 icon_docked
}

# The program ends as the exit dialog's OK ends it: a close request to its main window.
close_program() {
  driver close "$(driver find TForm1 | field hwnd)" >/dev/null
  local status=0
  wait "$program" || status=$?
  echo "Quintorb ended with status $status"
}

slot_a="お世話になっております。"
slot_b="Best regards, Quintorb"
start_and_fill

# The icon of slot B. A right press on it shows the viewer.
for _ in 1 2 3; do
  read -r cx cy < <(center_of "$(tray_icon)")
  click "$cx" "$cy" 3
  driver wait TForm1 visible 5000 >/dev/null && break
  redock
done
driver wait TForm1 visible 1000 >/dev/null
icon=$(tray_icon)
xdotool mousemove 10 10
shot
crop "$icon" 4 docs/images/tray.png -filter point -resize 400%
crop "$(window_area TForm1)" 0 docs/images/viewer.png

# A double click on the icon opens the exit dialog. The program drops a callback that comes in
# while it handles the first press (bringing its main window to the front), so the second click
# waits until that is done; the prefix's double-click time keeps the two one double click.
for _ in 1 2 3; do
  read -r cx cy < <(center_of "$(tray_icon)")
  click "$cx" "$cy" 1
  e2e_wait_until 5 front_is_form1 && break
  redock
done
driver send "$(driver find TForm1 | field hwnd)" 0 0 0 >/dev/null
xdotool click 1
driver wait TForm2 visible 10000 >/dev/null
xdotool mousemove 10 10
shot
crop "$(window_area TForm2)" 0 docs/images/exit.png

close_program

# The viewer at 150 %: the prefix at 144 dpi, the same texts, shown by the tray's right press as
# the shell sends it.
e2e_set_dpi 144
start_and_fill
driver send "$notify" 1126 1 516 >/dev/null
driver wait TForm1 visible 10000 >/dev/null
xdotool mousemove 10 10
shot
crop "$(window_area TForm1)" 0 docs/images/viewer-150.png
close_program
