#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The Windows program under Wine at 144 and 192 dpi (LogPixels, which Windows scales Qt's
# windows by, 1.5 and 2 times): the window is laid out at that scale, the overlay covers the
# screen, and a click takes the exact device pixel under it.
#
#   test_wine_scaled.sh PACKAGE/dapplewick.exe E2E_PIXEL
E2E_SCREEN=1600x1000x24
# shellcheck source=wine_e2e.sh
source "$(dirname "$0")/wine_e2e.sh"
wine_e2e_prefix scaled
e2e_start_x
# Every pixel of the root names its own place (see e2e_coord_hex).
e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"
wine_e2e_package "$package"

for dpi in 144 192; do
    wine_reg_set 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
    # Wine reads it when its server starts.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    e2e_set_layout_dpi "$dpi"
    e2e_launch_app
    read -r _ _ width _ < <(e2e_geometry)
    e2e_expect_eq "$(e2e_px "$AREA_WIDTH")" "$width" "$dpi dpi: client width"
    # Odd and even device pixels, near the corners and between, away from the main window.
    for point in "3,5" "1598,998" "401,333" "1201,750"; do
        IFS=, read -r px py <<<"$point"
        want=$(e2e_coord_hex "$px" "$py")
        e2e_click_control PIPETTE
        e2e_expect e2e_wait_for 20 e2e_find_overlay || break
        e2e_click "$px" "$py" 1
        e2e_expect e2e_wait_for 10 e2e_overlay_gone
        e2e_expect_eq "$want" "$(e2e_wait_clipboard "$want" 5)" "$dpi dpi: pick at $px,$py"
    done
    lt_exit_by_menu 30
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$dpi dpi: exit status"
    # The next run starts centred again, whatever place this one left.
    rm -f -- "$(lt_settings)"
done
e2e_done
