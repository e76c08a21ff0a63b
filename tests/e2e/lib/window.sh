# Window-relative input and pixels for the end-to-end scripts (sourced). Places are given in the
# window's own twips, 15 to the pixel on the test screen, relative to the client area under the
# menu bar; they become screen pixels only here, from the window's geometry as found at startup.
# shellcheck shell=bash

E2E_TWIPS=15
E2E_CLIENT_W=12540
E2E_CLIENT_H=6645
# The File menu's items in order; separators are skipped by the keyboard.
E2E_FILE_MENU=("Initialize..." "Open Pattern" "Open Song" "Open Recent" "Save Pattern As..." "Save Song As..."
  "Open Project..." "Save Project As..."
  "Save Wave As..." "Render Pattern..." "Export Mix..." "Export MIDI..." "Recover Last Session" "Exit")

# Pixels of a length in twips, rounded as the window rounds its controls' places.
px() {
  echo $((($1 * 2 + E2E_TWIPS) / (2 * E2E_TWIPS)))
}

# Sets WIN_X, WIN_Y (the window's top left, the menu bar's too), MENU_H and CLIENT_X, CLIENT_Y.
window_geometry() {
  # shellcheck disable=SC2034 # set by the eval
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$E2E_WID")"
  [ "$WIDTH" -eq "$(px $E2E_CLIENT_W)" ] ||
    fail "the window is $WIDTH pixels wide, expected $(px $E2E_CLIENT_W) (15 twips a pixel)"
  MENU_H=$((HEIGHT - $(px $E2E_CLIENT_H)))
  if [ "$MENU_H" -lt 5 ] || [ "$MENU_H" -gt 60 ]; then
    fail "the window is $HEIGHT pixels high, not a menu bar over $(px $E2E_CLIENT_H) pixels"
  fi
  WIN_X=$X
  WIN_Y=$Y
  CLIENT_X=$X
  CLIENT_Y=$((Y + MENU_H))
}

# Screen pixel of a client place in twips: sets SX, SY.
screen_point() {
  SX=$((CLIENT_X + $(px "$1")))
  SY=$((CLIENT_Y + $(px "$2")))
}

# Moves the pointer to a screen pixel. xdotool's --sync waits for a motion event, which never
# comes when the pointer is there already.
pointer_to() { # x y
  # shellcheck disable=SC2034 # set by the eval
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  if [ "$X" -ne "$1" ] || [ "$Y" -ne "$2" ]; then xdotool mousemove --sync "$1" "$2"; fi
}

# Clicks (button 1 unless $3) at a client place in twips; CLICK_TIME is when the click went out.
click_twips() {
  screen_point "$1" "$2"
  pointer_to "$SX" "$SY"
  xdotool click "${3:-1}"
  # shellcheck disable=SC2034 # for the scripts
  CLICK_TIME=$(date +%s.%N)
  sleep 0.15
}

# Clicks the middle of a control: left top width height [button].
click_control() {
  click_twips $(($1 + $3 / 2)) $(($2 + $4 / 2)) "${5:-1}"
}

# The step grid: rows 270 twips apart inside gridPanel at 2850, 855; a step is 150 wide.
GRID_LEFT=2850
GRID_TOP=855
grid_cell_x() { echo $((GRID_LEFT + 150 * $1 + 75)); }
grid_cell_y() { echo $((GRID_TOP + 270 * $1 + 105)); }
click_cell() { # row step
  click_twips "$(grid_cell_x "$2")" "$(grid_cell_y "$1")"
}
click_channel_box() { # row: channelSwitch(row), 255 square, 20 under its row's top
  click_control 2460 $((GRID_TOP + 270 * $1 + 20)) 255 255
}

# Clicks many steps of one row in a single xdotool run: a row of 32 takes about a second where
# click_cell takes eight. Neighbouring cells are 10 pixels apart, beyond the 5 within which two
# quick clicks make a double click (which the grid swallows); check the dots with grid_dots.
click_cells() { # row steps...
  local row=$1 s
  shift
  local chain=()
  for s in "$@"; do
    screen_point "$(grid_cell_x "$s")" "$(grid_cell_y "$row")"
    chain+=(mousemove "$SX" "$SY" click --delay 0 1 sleep 0.02)
  done
  xdotool "${chain[@]}"
  sleep 0.15
}

# Picks a kit sound (0..20, in the choosers' order: Kick 1 to Tom 3) in a row's sound chooser:
# a click opens its list, Home goes to the first entry, Down to the one wanted.
choose_sound() { # row sound
  local keys=(Home) list
  for _ in $(seq "$2"); do keys+=(Down); done
  click_twips 1200 $((GRID_TOP + 270 * $1 + 120))
  wait_for 5 popup_open || fail "the sound chooser of row $1 did not open its list"
  list=$(other_windows | head -1)
  sleep 0.2
  xdotool key --delay 30 "${keys[@]}" Return
  wait_for 5 window_hidden "$list" || fail "the sound chooser of row $1 kept its list open"
  sleep 0.2
}

# The tempo bar at its right end (value 350: 200 BPM, a step every 150 ms). The bar takes no
# keyboard focus. A middle click on its trough puts the thumb's middle under the pointer, which is
# between the thumb's last place (a thumb and an arrow, 25 pixels, from the end) and the arrow (17
# pixels); ten clicks on the right arrow then make sure of the last units.
TEMPO_LEFT=240 TEMPO_TOP=3390 TEMPO_W=2265 TEMPO_H=248
tempo_to_right_end() {
  click_twips $((TEMPO_LEFT + TEMPO_W - 315)) $((TEMPO_TOP + TEMPO_H / 2)) 2
  screen_point $((TEMPO_LEFT + TEMPO_W - 90)) $((TEMPO_TOP + TEMPO_H / 2))
  pointer_to "$SX" "$SY"
  xdotool click --repeat 10 --delay 60 1
  sleep 0.15
}

screenshot() {
  import -window root "$1" 2>/dev/null || return 1
}

# Pixel colour "#RRGGBB" at a client place in twips on a screenshot.
pixel_at() { # shot x y
  screen_point "$2" "$3"
  convert "$1" -crop "1x1+$SX+$SY" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

# The grid's light grey shows where the second dot goes (a file opened at start may set the
# first): the window is up and painted.
grid_painted() {
  screenshot "$E2E_WORK/painted.png" &&
    [ "$(pixel_at "$E2E_WORK/painted.png" "$(grid_cell_x 1)" "$(grid_cell_y 0)")" = "#E0E0E0" ]
}

# Rows of 32 characters, one per grid row asked for: "x" where a step's dot shows (at least 20
# pure red pixels in the 9 x 9 square around its centre), "." where it does not.
grid_dots() { # shot rows...
  local shot=$1 x y w h
  shift
  x=$((CLIENT_X + $(px $GRID_LEFT)))
  y=$((CLIENT_Y + $(px $GRID_TOP)))
  w=$(($(px $((GRID_LEFT + 150 * 32))) - $(px $GRID_LEFT) + 5))
  h=$(($(px $((GRID_TOP + 270 * 8))) - $(px $GRID_TOP)))
  convert "$shot" -crop "${w}x${h}+$x+$y" +repage -depth 8 txt:- |
    awk -v x0="$x" -v y0="$y" -v cx="$CLIENT_X" -v cy="$CLIENT_Y" -v left=$GRID_LEFT \
      -v top=$GRID_TOP -v rows="$*" -F '[,: ]+' '
      function px(t) { return int((t * 2 + 15) / 30) }
      /#FF0000/ {
        for (s = 0; s < 32; s++) {
          dx = x0 + $1 - (cx + px(left + 150 * s + 75))
          if (dx < -4 || dx > 4) continue
          for (r = 0; r < 8; r++) {
            dy = y0 + $2 - (cy + px(top + 270 * r + 105))
            if (dy >= -4 && dy <= 4) red[r, s]++
          }
        }
      }
      END {
        n = split(rows, wanted, " ")
        for (i = 1; i <= n; i++) {
          line = ""
          for (s = 0; s < 32; s++) line = line (red[wanted[i], s] >= 20 ? "x" : ".")
          print line
        }
      }'
}

# Raw RGB bytes of a control's inside on a screenshot: left top width height (twips) and an
# inset in pixels that leaves out its border.
crop_control() { # shot out left top width height inset
  local shot=$1 out=$2 inset=$7
  local x y w h
  x=$((CLIENT_X + $(px "$3") + inset))
  y=$((CLIENT_Y + $(px "$4") + inset))
  w=$(($(px "$5") - 2 * inset))
  h=$(($(px "$6") - 2 * inset))
  convert "$shot" -crop "${w}x${h}+$x+$y" +repage -depth 8 "rgb:$out"
}

# Visible windows of the program other than the main one: its menus and dialogs.
other_windows() {
  xdotool search --onlyvisible --class rytmora 2>/dev/null | grep -vx "$E2E_WID" || true
}
popup_open() { [ -n "$(other_windows)" ]; }
popup_closed() { [ -z "$(other_windows)" ]; }
window_hidden() { ! other_windows | grep -qx "$1"; }

# Picks the nth item (from 1) of the pop-up menu that is open: Down from no active item reaches
# the first item, then each further Down the next. The item may open a dialog, so it is the
# menu's own window that must go.
choose_popup_item() {
  wait_for 5 popup_open || fail "no pop-up menu appeared"
  local menu
  menu=$(other_windows | head -1)
  sleep 0.2
  local keys=()
  for _ in $(seq "$1"); do keys+=(Down); done
  xdotool key --delay 30 "${keys[@]}" Return
  wait_for 5 window_hidden "$menu" || fail "the pop-up menu did not close after choosing item $1"
  sleep 0.2
}

# Chooses a File menu item by its caption.
menu_choose() {
  local i n=0
  for i in "${!E2E_FILE_MENU[@]}"; do
    if [ "${E2E_FILE_MENU[$i]}" = "$1" ]; then n=$((i + 1)); fi
  done
  [ "$n" -gt 0 ] || fail "no File menu item \"$1\""
  popup_closed || fail "a window is already open over the main window before choosing \"$1\""
  pointer_to $((WIN_X + 12)) $((WIN_Y + MENU_H / 2))
  xdotool click 1
  choose_popup_item "$n"
}

dialog_shown() { # title
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}
dialog_gone() { ! dialog_shown "$1"; }

# Types a full path into the file dialog with the given title and accepts it with Return. The
# name field's completer can take the first Return to close its list, so Return is pressed again
# while the dialog is still there.
file_dialog_enter() { # title path
  local title=$1 path=$2
  wait_for 10 dialog_shown "$title" || fail "no \"$title\" dialog appeared"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "$path"
  sleep 0.3
  for _ in 1 2 3 4 5; do
    dialog_shown "$title" || break
    xdotool key Return
    wait_for 1 dialog_gone "$title" || true
  done
  dialog_gone "$title" || fail "the \"$title\" dialog did not accept $path"
  sleep 0.2
}
