#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The pick's readout is the status text that follows the pick, pixel for pixel: at scales 1,
# 1.5 and 2 (Xft.dpi 96, 144, 192 on a server of 144 dpi), over white, grey and black, with the
# pointer next to the status bar (left of the window's frame, and below it), the screen's
# status-bar texts and the swatch while the overlay is open are the very pixels the status bar
# and the toolbar's swatch show once the colour is taken; the magnifier never covers them.
# shellcheck source=lib/scaled_lib.sh
source "$(dirname "$0")/lib/scaled_lib.sh" "$@"

WINDOW_X=400 # device pixels: root on the left of the window for the pointer to pick from
COLOURS=("#B8B8B8 184 184 184" "#000000 0 0 0" "#FFFFFF 255 255 255") # none the one before

overlay_up() { (($(lt_app_windows | wc -l) > 1)); }
overlay_gone() { ! overlay_up; }

# texts_box: "X Y W H" on the screen of both status texts' insides (one device pixel in from
# every edge of their places: a place's edge may fall inside a device pixel at 1.5), the second
# panel as far as the window reaches.
texts_box()
{
    local ax ay left top right bottom
    read -r ax ay < <(e2e_area_origin) || return 1
    left=$(($(e2e_px $((SBAR_PANEL1_TEXT[0] + 3))) + 1))
    top=$(($(e2e_px $((SBAR_TOP + SBAR_PANEL1_TEXT[2]))) + 1))
    right=$(($(e2e_px "$AREA_WIDTH") - 2))
    bottom=$(($(e2e_px $((SBAR_TOP + SBAR_PANEL1_TEXT[3]))) - 2))
    echo $((ax + left)) $((ay + top)) $((right - left + 1)) $((bottom - top + 1))
}

# swatch_box: the same for the toolbar's swatch, its sunken edge included.
swatch_box()
{
    local ax ay
    read -r ax ay < <(e2e_area_origin) || return 1
    local left top right bottom
    left=$(($(e2e_px "${TOOLPICTURE_BOX[0]}") + 1))
    top=$(($(e2e_px "${TOOLPICTURE_BOX[1]}") + 1))
    right=$(($(e2e_px $((TOOLPICTURE_BOX[0] + TOOLPICTURE_BOX[2]))) - 2))
    bottom=$(($(e2e_px $((TOOLPICTURE_BOX[1] + TOOLPICTURE_BOX[3]))) - 2))
    echo $((ax + left)) $((ay + top)) $((right - left + 1)) $((bottom - top + 1))
}

# same_as FILE SWATCH_FILE: the status texts and the swatch on the screen are those pictures.
same_as()
{
    e2e_grab "${BOX[@]}" "$E2E_TMP/now.png" && [[ $(e2e_diff "$1" "$E2E_TMP/now.png") == 0 ]] \
        && e2e_grab "${SWATCH_BOX[@]}" "$E2E_TMP/now-swatch.png" \
        && [[ $(e2e_diff "$2" "$E2E_TMP/now-swatch.png") == 0 ]]
}

swatch_is() { [[ $(e2e_control_pixel SWATCH) == "$1" ]]; }

for dpi in 96 144 192; do
    e2e_set_layout_dpi "$dpi"
    e2e_prepare_app
    printf '[Window]\nTop=0\nLeft=%d\n' $((WINDOW_X * 1440 / dpi)) >"$(lt_settings)"
    e2e_launch_app
    read -r -a BOX < <(texts_box)
    read -r -a SWATCH_BOX < <(swatch_box)
    read -r fx fy _ fh < <(e2e_frame_geometry)
    read -r ax ay < <(e2e_area_origin)
    sbar_y=$((ay + $(e2e_px $((SBAR_TOP + 10)))))
    # Left of the frame at the status bar's height, and below the frame under its first text.
    pointers=("$((fx - 3)) $sbar_y" "$((ax + $(e2e_px 40))) $((fy + fh + 3))")
    ((fy + fh + 3 < 900)) || pointers=("${pointers[0]}")
    for colour in "${COLOURS[@]}"; do
        read -r hex r g b <<<"$colour"
        for pointer in "${pointers[@]}"; do
            read -r px py <<<"$pointer"
            e2e__x xsetroot -solid "$hex"
            e2e_click_control PIPETTE
            e2e_wait_for 10 overlay_up || e2e_fatal "no overlay at $dpi dpi"
            e2e_move $((px + 1)) "$py"
            e2e_move "$px" "$py"
            # The readout drawn (its swatch with it), then taken as it is on the screen.
            e2e_expect e2e_wait_for 5 swatch_is "$r $g $b"
            e2e_grab "${BOX[@]}" "$E2E_TMP/during.png" || e2e_fatal "no grab"
            e2e_grab "${SWATCH_BOX[@]}" "$E2E_TMP/during-swatch.png" || e2e_fatal "no grab"
            e2e_click "$px" "$py" 1
            e2e_expect e2e_wait_for 3 overlay_gone
            e2e_expect_eq "$hex" "$(e2e_wait_clipboard "$hex" 3)" "pick at $dpi dpi"
            if ! e2e_expect e2e_wait_for 5 same_as "$E2E_TMP/during.png" "$E2E_TMP/during-swatch.png"; then
                e2e_log "at $dpi dpi over $hex, pointer at $px,$py: $(e2e_diff "$E2E_TMP/during.png" "$E2E_TMP/now.png") pixels of the texts differ, $(e2e_diff "$E2E_TMP/during-swatch.png" "$E2E_TMP/now-swatch.png") of the swatch"
                cp "$E2E_TMP/during.png" "${TMPDIR:-/tmp}/readout-during-$dpi-${hex#\#}.png"
                cp "$E2E_TMP/now.png" "${TMPDIR:-/tmp}/readout-after-$dpi-${hex#\#}.png"
            fi
        done
    done
    e2e_expect e2e_close_app 10
done
e2e_done
