#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The colour bars' keys under a real X server: with a bar focused (a click on its band, then
# Tab), Left and Up lower the value by one, Right and Down raise it by one, Page Up and Page Down
# move it by 16, Home and End go to 0 and 255. Read back through auto-copy's clipboard text.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

# Every row starts from 128 128 128, recalled from the first history swatch; auto-copy is on
# (the default), so the clipboard holds the hex text after every change.
e2e_prepare_app
printf '[Color]\nRed=128\nGreen=128\nBlue=128\n[Record]\nPicRecord1=%d\n' $((0x808080)) \
    >"$(lt_settings)"
e2e_launch_app
e2e_expect_eq "#808080" "$(e2e_wait_clipboard '#808080' 3)" "start colour copied"

# bar (0 red, 1 green, 2 blue), xdotool key, the bar's value after it
ROWS=(
    "0 Left 127"
    "1 Right 129"
    "2 Up 127"
    "0 Down 129"
    "1 Page_Up 112"
    "2 Page_Down 144"
    "0 Home 0"
    "1 End 255"
)
NAMES=(Scroll_Red Scroll_Green Scroll_Blue)
BANDS=(RED_BAND GREEN_BAND BLUE_BAND) # the point beside each bar (controls.sh)
for row in "${ROWS[@]}"; do
    read -r bar key value <<<"$row"
    e2e_click_area "${RECORD1[@]}"
    if [[ $(e2e_wait_clipboard '#808080' 3) != "#808080" ]]; then
        e2e_expect_eq "#808080" "$(e2e_clipboard)" "$key: start of the row"
        continue
    fi
    e2e_click_control "${BANDS[bar]}"
    e2e_key Tab
    e2e_key "$key"
    parts=(128 128 128)
    parts[bar]=$value
    expected=$(printf '#%02X%02X%02X' "${parts[@]}")
    e2e_expect_eq "$expected" "$(e2e_wait_clipboard "$expected" 3)" "$key on ${NAMES[bar]}"
done

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
