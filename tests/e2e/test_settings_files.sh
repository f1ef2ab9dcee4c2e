#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The settings file as the program meets it under a real X server, whoever runs it (root too):
# a FIFO named Dapplewick.ini neither holds the start nor is written over; a read-only file is
# read but left as it is; a link is written through to the file it names and stays a link.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

expect_colour() { e2e_expect_eq "$1" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 3)" "$2: background"; }

# names FOLDER: what the folder holds, sorted, on one line.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | xargs; }

# The program's folder holds nothing but the program and the settings file's name.
expect_folder_clean()
{
    local expected
    expected=$(printf '%s\n' "$(basename "$E2E_APP")" Dapplewick.ini | LC_ALL=C sort | xargs)
    e2e_expect_eq "$expected" "$(names "$E2E_APPDIR")" \
        "$1: no temporary or lock file left"
}

settings=$'[Color]\nRed=10\nGreen=20\nBlue=30\n'

# --- a FIFO ---------------------------------------------------------------------------------

e2e_prepare_app
mkfifo "$(lt_settings)"
begin=$SECONDS
e2e_launch_app
e2e_expect test $((SECONDS - begin)) -le 5
expect_colour "255 255 255" "FIFO: the defaults"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "FIFO: exit status"
e2e_expect test -p "$(lt_settings)"
expect_folder_clean "FIFO"

# --- a read-only file -----------------------------------------------------------------------

e2e_prepare_app
printf '%s' "$settings" >"$(lt_settings)"
chmod 444 "$(lt_settings)"
e2e_launch_app
expect_colour "10 20 30" "read-only file: its colour"
e2e_click_area "${RED_RIGHT[@]}"
expect_colour "11 20 30" "read-only file: red up"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "read-only file: exit status"
e2e_expect_eq "$settings" "$(cat "$(lt_settings)")"$'\n' "read-only file: left as it was"
expect_folder_clean "read-only file"

# --- a link to a file elsewhere -------------------------------------------------------------

e2e_prepare_app
real=$E2E_TMP/elsewhere/real.ini
mkdir -p "$(dirname "$real")"
printf '%s' "$settings" >"$real"
ln -s "$real" "$(lt_settings)"
e2e_launch_app
expect_colour "10 20 30" "link: the colour of the file it names"
e2e_click_area "${RED_RIGHT[@]}"
expect_colour "11 20 30" "link: red up"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "link: exit status"
e2e_expect test -L "$(lt_settings)"
e2e_expect_eq "$real" "$(readlink "$(lt_settings)")" "link: still names the file"
e2e_expect_eq 11 "$(lt_ini_value "$real" Color Red)" "link: the file it names was written"
e2e_expect_eq "real.ini" "$(names "$(dirname "$real")")" "link: nothing left beside that file"
expect_folder_clean "link"

e2e_done
