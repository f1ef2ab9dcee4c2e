#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The Windows program under Wine in a Japanese session: Qt's own texts in its dialogs are
# Japanese, as on Linux. The clear-history question's buttons are read from the text Windows
# message boxes copy with Ctrl+C, the colour dialog by its caption, both Qt's texts.
#
#   test_wine_dialogs.sh PACKAGE/dapplewick.exe E2E_PIXEL
# shellcheck source=wine_e2e.sh
source "$(dirname "$0")/wine_e2e.sh"
wine_japanese
wine_e2e_prefix ja
e2e_start_x
wine_e2e_package "$package"
e2e_launch_app

# The question before the history is cleared: its buttons, then No (Escape), nothing cleared.
lt_menu alt+f c
box=$(lt_wait_window_named '履歴ｸﾘｱ-確認' 20) || e2e_fatal "no question before clearing"
printf 'other' | e2e__x xclip -selection clipboard
e2e_activate "$box"
e2e_key ctrl+c
copied() { e2e_clipboard | grep -q -F '履歴ｸﾘｱ-確認'; }
e2e_expect e2e_wait_for 5 copied
# Title, text and buttons, each between lines of dashes; the buttons each followed by blanks.
buttons=$(e2e_clipboard | tr -d '\r' | sed -n 6p)
e2e_expect_eq "はい(&Y)   いいえ(&N)" "${buttons%"${buttons##*[! ]}"}" "the question's buttons"
e2e_key Escape
e2e_expect e2e_wait_for 10 lt__fewer_windows 1

# The colour dialog, by its caption; Escape cancels it.
lt_menu alt+e d
dialog=$(lt_wait_window_named '色を選択' 20)
e2e_expect test -n "$dialog"
[[ -n $dialog ]] || e2e_log "the program's windows are named: $(for w in $(lt_app_windows); do printf '"%s" ' "$(e2e_window_name "$w")"; done)"
[[ -z $dialog ]] || e2e_activate "$dialog"
e2e_key Escape
e2e_expect e2e_wait_for 10 lt__fewer_windows 1

lt_exit_by_menu 30
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status"
e2e_done
