#!/usr/bin/env bash
# The real window on a real X server with a window manager, used from the
# keyboard as a person would:
#   keyboard-session.sh SCENARIO GRAMSHIFT GRAMSHIFT_CLI GRAMSHIFT_SAMPLE
# convert: Alt+S, Alt+Y, Enter on every box, Alt+F4; the program must end
#          within 10 s and the converted file must verify against its backup.
# abort:   the same on a large sample with Alt+A during the conversion; the
#          program must end and the file must be unchanged byte for byte.
# locked:  another program holds the file for good; the window must give up
#          with a box after its bounded wait, stay usable, and end on Alt+F4.
# cancel:  the same, but Escape cancels the wait at once and Browse works.
# typed:   started without a file, the path typed into the path field and
#          Enter chooses it; then as convert.
# remembered: started without a file, a path typed and Enter, Alt+F4; started
#          again without a file, the window must show the file chosen before.
# backup-name: started on a database named like the backup: Alt+S brings no
#          question (the window refuses it), Alt+F4 ends it, nothing is made.
# failed-choice: started on a good file, then a text file's path typed and
#          Enter: one box that says what the file is, Enter closes it, the
#          window stays usable and both files are as they were.
# abort-at-SECONDS: Alt+A that many seconds after the confirmation (the lock,
#          the checks and the backup come first): the conversion must end as
#          aborted with the file unchanged and no backup left beside it; the
#          time from Alt+A to the outcome box is printed.
# timed-ROWS: convert as above on a sample of ROWS rows, printing the time
#          from Alt+Y on the confirmation to the outcome box (scripts/bench-window).
# report-restore: convert as above, but Alt+O on the finish box ("Open
#          report"): the page opened must be the report's; then Alt+R, Alt+Y
#          restores the backup, and the file must be the original byte for
#          byte but for SQLite's three header counters.
#
# GRAMSHIFT_RUNNER=wine runs the Windows programs (convert and abort only:
# the other program that holds the file is Linux's sqlite3, whose locks wine's
# programs do not see); GRAMSHIFT_SESSION_SCREENSHOT=FILE.png keeps a picture
# of the windows (the empty screen around them trimmed) when the end is shown.
set -euo pipefail

scenario=$1
gramshift=$2
cli=$3
sample=$4

for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps)"; exit 1; }
done

# shellcheck disable=SC2206
runner=(${GRAMSHIFT_RUNNER:-})
# A path as the programs see it: Windows programs under wine take C:\ or Z:\ paths.
native() { if [ ${#runner[@]} -gt 0 ]; then winepath -w "$1"; else printf '%s\n' "$1"; fi; }
run() { "${runner[@]}" "$@"; }

work=$(mktemp -d)
pids=()
cleanup() {
  # Only what this script started, newest first.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -9 "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/gramshift.err" ] && { echo "--- the window's standard error:"; cat "$work/gramshift.err"; }
  exit 1
}

# Polls `condition` every 50 ms for up to `seconds`.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 20))
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# A display number nobody else holds: the server picks it and tells us.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 20 wm_running || fail "openbox did not start"

# What the window remembers stays in this session's own folder.
export XDG_CONFIG_HOME="$work/config"

db="$work/qel.s3db"
backup="$work/qel_db_backup_.qel.s3db"
# Not the default path's name, so that the title tells the two apart.
[[ $scenario == typed || $scenario == remembered ]] && db="$work/site-$$.s3db"
[ "$scenario" = backup-name ] && db="$work/qel_db_backup_.qel.s3db"
case "$scenario" in
  convert | report-restore | typed | remembered | failed-choice | backup-name) rows=20000 ;;
  # Large enough that the last moment still falls inside the passes on a fast
  # machine (a 1,000,000-row run takes 1.5 s here, a 300,000-row one 0.5 s).
  abort | abort-at-*) rows=1000000 ;;
  timed-*) rows=${scenario#timed-} ;;
  locked | cancel) rows=2000 ;;
  *) fail "unknown scenario $scenario" ;;
esac
run "$sample" "$(native "$db")" --rows "$rows" --unit kg --seed 11 >/dev/null || fail "no sample"
# A timed run starts, as the command line's it is set against, with the
# sample on disk: else its COMMIT would write the generator's pages too.
if [[ $scenario == timed-* ]]; then sync; fi
before=$(sha256sum "$db" | cut -d' ' -f1)

if [ "$scenario" = report-restore ]; then
  cp "$db" "$work/original.s3db"
  # Without a desktop session Qt opens a page with the first xdg-open on
  # PATH: this one only writes down what it was asked to open.
  mkdir "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
fi

if [[ $scenario == locked || $scenario == cancel ]]; then
  [ ${#runner[@]} -eq 0 ] || fail "$scenario needs a holder whose locks the program sees"
  command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (scripts/install-deps)"
  # The client software, as far as the file can tell: a writer that never lets go.
  # Its input stays open on descriptor 7 for as long as this script runs.
  mkfifo "$work/holder.in"
  sqlite3 "$db" <"$work/holder.in" >"$work/holder.out" 2>&1 &
  pids+=($!)
  exec 7>"$work/holder.in"
  printf 'BEGIN EXCLUSIVE;\n.print held\n' >&7
  held() { grep -q held "$work/holder.out"; }
  wait_until 20 held || fail "the other program could not take the file"
fi

# Under the sanitizers the libraries of the X connection report leaks of their
# own at exit; leaks of ours are the window tests' business, hangs are this one's.
# The file named on the command line, except where the person types it.
given=("$(native "$db")")
[[ $scenario == typed || $scenario == remembered ]] && given=()
start_program() {
  if [ ${#runner[@]} -gt 0 ]; then
    # Not through a function: $! must be the program's own process (wine execs it).
    "${runner[@]}" "$gramshift" "$@" >"$work/gramshift.out" 2>"$work/gramshift.err" &
  else
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      QT_QPA_PLATFORM=xcb "$gramshift" "$@" >"$work/gramshift.out" 2>"$work/gramshift.err" &
  fi
  app=$!
  pids+=("$app")
}
start_program "${given[@]}"

alive() { kill -0 "$app" 2>/dev/null; }

# The visible top-level windows of the program, one id a line.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort -n || true; }

# A popup (the path field's completion list) is captioned like a box, but the
# window manager never places it: it is no box.
popup() { xwininfo -id "$1" 2>/dev/null | grep -q "Override Redirect State: yes"; }

# Waits for a visible window of the program captioned as a box ("QEL
# Gramshift" alone; the main window's title names the file after it) other
# than the ids given, and prints its id.
wait_for_box() {
  local seconds=$1
  shift
  local tries=$((seconds * 20)) id name
  while ((tries-- > 0)); do
    alive || return 1
    for id in $(windows); do
      [[ " $* " == *" $id "* ]] && continue
      popup "$id" && continue
      name=$(xdotool getwindowname "$id" 2>/dev/null || true)
      if [[ "$name" =~ ^(QEL\ )?Gramshift$ ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}

# The window a person looks at gets the keys.
press() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$@"
}

gone() { ! windows | grep -qx "$1"; }

# Before any box, the program's one visible window is the main window.
has_window() { [ -n "$(windows)" ]; }
wait_until 30 has_window || fail "the window never appeared"
main=$(windows | head -n1)

title_is() { [ "$(xdotool getwindowname "$main" 2>/dev/null)" = "$1" ]; }

# Alt+P, the whole field replaced by the path (the database's unless given)
# typed key by key, and Enter.
type_path() {
  local path=${1:-$db}
  press "$main" alt+p
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$(native "$path")"
  # The completion's list comes once the folder is read (slowly in a sanitizer
  # build); Enter before it would leave it to open over the window afterwards.
  completion_open() { for id in $(windows); do popup "$id" && return 0; done; return 1; }
  wait_until 10 completion_open || true
  # Enter whether or not the completion's list is open over the field.
  xdotool key --clearmodifiers Return
  wait_until 30 title_is "QEL Gramshift - $(basename "$path")" ||
    fail "Enter did not choose the typed file; the title is $(xdotool getwindowname "$main")"
}
[[ $scenario == typed || $scenario == remembered ]] && type_path

# Ends the program as a person would and checks it goes, and that the file
# is as it was.
close_and_check_untouched() {
  press "$main" alt+F4
  wait_until 10 bash -c "! kill -0 $app 2>/dev/null" ||
    fail "the program did not end within 10 s of Alt+F4 (it hangs)"
  local status=0
  wait "$app" || status=$?
  [ $status -eq 0 ] || fail "the program ended with status $status"
  after=$(sha256sum "$db" | cut -d' ' -f1)
  [ "$before" = "$after" ] || fail "the file was changed"
  [ ! -e "$backup" ] || fail "a backup was made of a file that was never converted"
}

case "$scenario" in
  backup-name)
    # Read and refused once the window remembers nothing of it: give it the
    # time a slow build needs, then ask for Start as a person would.
    wait_until 30 title_is "QEL Gramshift - qel_db_backup_.qel.s3db" || fail "the title never named the file"
    sleep 2
    press "$main" alt+s
    if box=$(wait_for_box 3); then fail "Start asked about a database named like the backup: $(xdotool getwindowname "$box")"; fi
    alive || fail "the program ended by itself"
    press "$main" alt+F4
    wait_until 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end on Alt+F4"
    wait "$app" || fail "the program ended with an error"
    [ "$(sha256sum "$db" | cut -d' ' -f1)" = "$before" ] || fail "the file was changed"
    # No backup, journal or report: no other name of the database's kind.
    made=$(cd "$work" && ls -A | grep -e 's3db' | grep -v -x 'qel_db_backup_\.qel\.s3db' || true)
    [ -z "$made" ] || fail "files were made beside it: $made"
    echo "PASS: $scenario"
    exit 0
    ;;
  failed-choice)
    # The good file is read once the window remembers it.
    remembered() { grep -rqF "$(basename "$db")" "$XDG_CONFIG_HOME" 2>/dev/null; }
    wait_until 60 remembered || fail "the window never read the good file"
    notes="$work/notes.s3db"
    printf 'Squats 3 x 8, 80 kg\nBench 5 x 5, 60 kg\n' >"$notes"
    notes_before=$(sha256sum "$notes" | cut -d' ' -f1)
    type_path "$notes"
    box=$(wait_for_box 30) || fail "no box said what the typed file is"
    if [ -n "${GRAMSHIFT_SESSION_SCREENSHOT:-}" ]; then
      sleep 0.5  # drawn
      import -window root -trim +repage "$GRAMSHIFT_SESSION_SCREENSHOT" || fail "no screenshot"
    fi
    press "$box" Return
    wait_until 10 gone "$box" || fail "Enter did not close the box"
    alive || fail "the program ended after the box"
    [ "$(sha256sum "$notes" | cut -d' ' -f1)" = "$notes_before" ] || fail "the text file was changed"
    close_and_check_untouched
    echo "PASS: $scenario"
    exit 0
    ;;
  remembered)
    # The window remembers a file once it has read it: wait for that, however
    # slow the build.
    remembered() { grep -rqF "$(basename "$db")" "$XDG_CONFIG_HOME" 2>/dev/null; }
    wait_until 60 remembered || fail "the window never remembered the file it read"
    press "$main" alt+F4
    wait_until 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end on Alt+F4"
    wait "$app" || fail "the program ended with an error"
    start_program
    wait_until 30 has_window || fail "the window never appeared the second time"
    main=$(windows | head -n1)
    wait_until 10 title_is "QEL Gramshift - $(basename "$db")" ||
      fail "started again without a file, the window shows $(xdotool getwindowname "$main")"
    close_and_check_untouched
    echo "PASS: $scenario"
    exit 0
    ;;
  locked)
    # The window says it waits, then gives up after its bounded wait (30 s).
    box=$(wait_for_box 90) || fail "no box after the wait for the other program"
    press "$box" Return
    wait_until 10 gone "$box" || fail "Enter did not close the box"
    alive || fail "the program ended by itself"
    close_and_check_untouched
    echo "PASS: $scenario"
    exit 0
    ;;
  cancel)
    sleep 2  # waiting for the other program by now
    press "$main" Escape
    # Cancelled at once, with no box; the file stays as it was.
    if box=$(wait_for_box 3); then fail "a box came after Escape: $(xdotool getwindowname "$box")"; fi
    alive || fail "Escape ended the program instead of cancelling the wait"
    # Usable at once: Browse (off while the window waits) opens its dialog.
    press "$main" alt+b
    # Any window but the main window and the boxes (the bounded wait's own
    # box must not pass for the dialog).
    file_dialog() {
      local id
      for id in $(windows); do
        [ "$id" = "$main" ] && continue
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ ^(QEL\ )?Gramshift$ ]] && continue
        echo "$id"
        return 0
      done
      return 1
    }
    wait_until 5 file_dialog >/dev/null || fail "Alt+B opened nothing: the wait was not cancelled"
    dialog=$(file_dialog)
    press "$dialog" Escape
    wait_until 10 gone "$dialog" || fail "Escape did not close the file dialog"
    close_and_check_untouched
    echo "PASS: $scenario"
    exit 0
    ;;
esac

# Presses `key` on the main window until a box comes, and prints its id. A
# button is off until the file is read (a million rows take a while on a
# busy machine): like a person, press again when nothing happened.
press_for_box() {
  local box
  for _ in $(seq 30); do
    press "$main" "$1"
    box=$(wait_for_box 2) && { echo "$box"; return 0; }
  done
  return 1
}

confirm=$(press_for_box alt+s) || fail "Alt+S brought no confirmation"
# A timed run waits for its outcome box on the X server's own events, in one
# process that sleeps until a window is mapped: polling for the box would
# take from the two cores the conversion runs on what the command line's
# run, which it is set against, keeps.
if [[ $scenario == timed-* ]]; then
  coproc MAPS { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
  # xev says nothing before it listens; the first events it reports are the
  # confirmation's going, so the key below comes once it listens.
  sleep 0.5
  # Counted from the moment the key is with the X server: xdotool's own
  # activation of the box (a good part of 0.2 s) is not the window's time.
  press "$confirm" alt+y
  timed_from=$(date +%s.%N)
  mapped=
  while read -r -t 300 event _ <&"${MAPS[0]}"; do
    if [ "$event" = MapNotify ]; then mapped=$(date +%s.%N); break; fi
  done
  kill "$MAPS_PID" 2>/dev/null || true
  [ -n "$mapped" ] || fail "no window came within 300 s of Alt+Y"
  outcome=$(xdotool search --all --onlyvisible --pid "$app" --name '^(QEL )?Gramshift$' 2>/dev/null) ||
    fail "the window that came after Alt+Y is not the outcome box"
  echo "Alt+Y to the outcome box: $(echo "$mapped - $timed_from" | bc) s"
else
  press "$confirm" alt+y
fi
wait_until 30 gone "$confirm" || fail "Alt+Y did not answer the confirmation"

# What the first box's time is counted from, and its key.
timed_from= timed_key=
if [[ $scenario == abort-at-* ]]; then
  sleep "${scenario#abort-at-}"
  timed_from=$(date +%s.%N) timed_key=Alt+A
  press "$main" alt+a
fi
if [ "$scenario" = abort ]; then
  # The conversion has written its first change once the rollback journal has content.
  journal_written() { [ -s "$db-journal" ]; }
  wait_until 60 journal_written || fail "the conversion never began writing"
  press "$main" alt+a
fi

# Enter on every box until none comes any more.
answered=0
while box=$(wait_for_box "$([ $answered -eq 0 ] && echo 300 || echo 2)" "$confirm"); do
  echo "box: $(xdotool getwindowname "$box")"
  if [ $answered -eq 0 ] && [ -n "$timed_from" ]; then
    echo "$timed_key to the outcome box: $(echo "$(date +%s.%N) - $timed_from" | bc) s"
  fi
  if [ $answered -eq 0 ] && [ -n "${GRAMSHIFT_SESSION_SCREENSHOT:-}" ]; then
    sleep 0.5  # drawn
    import -window root -trim +repage "$GRAMSHIFT_SESSION_SCREENSHOT" || fail "no screenshot"
  fi
  if [ $answered -eq 0 ] && [ "$scenario" = report-restore ]; then
    press "$box" alt+o  # the finish box's "Open report"
  else
    press "$box" Return
  fi
  wait_until 10 gone "$box" || fail "Enter did not close a box"
  answered=$((answered + 1))
done
[ $answered -ge 1 ] || fail "no box said how the conversion ended"
alive || fail "the program ended by itself"

if [ "$scenario" = report-restore ]; then
  opened() { [ -s "$work/opened" ]; }
  wait_until 10 opened || fail "Open report opened nothing"
  reports=("$db".gramshift-*.html)
  [ ${#reports[@]} -eq 1 ] && [ -f "${reports[0]}" ] || fail "not one report beside the database"
  [ "$(cat "$work/opened")" = "file://${reports[0]}" ] ||
    fail "Open report opened $(cat "$work/opened"), not ${reports[0]}"
  echo "opened: $(cat "$work/opened")"

  # Restore is offered once the window has read the converted file again.
  question=$(press_for_box alt+r) || fail "Alt+R brought no question"
  press "$question" alt+y
  wait_until 10 gone "$question" || fail "Alt+Y did not answer the question"
  outcome=$(wait_for_box 120 "$question") || fail "no box said how the restore ended"
  press "$outcome" Return
  wait_until 10 gone "$outcome" || fail "Enter did not close the restore's box"
fi

press "$main" alt+F4
wait_until 10 bash -c "! kill -0 $app 2>/dev/null" ||
  fail "the program did not end within 10 s of Alt+F4 (it hangs)"
status=0
wait "$app" || status=$?
[ $status -eq 0 ] || fail "the program ended with status $status"

case "$scenario" in
  convert | typed | timed-*)
    run "$cli" verify "$(native "$db")" "$(native "$backup")" >"$work/verify.out" 2>&1 ||
      { cat "$work/verify.out"; fail "the converted file does not verify against its backup"; }
    ;;
  report-restore)
    # Restore copies the backup's pages into the file: only the change
    # counter, the schema cookie and the version-valid-for number go on.
    cmp -l "$work/original.s3db" "$db" >"$work/cmp.out" 2>&1 || true
    if grep -q EOF "$work/cmp.out" ||
      ! awk '!(($1 >= 25 && $1 <= 28) || ($1 >= 41 && $1 <= 44) || ($1 >= 93 && $1 <= 96)) { bad = 1 }
             END { exit bad }' "$work/cmp.out"; then
      head -20 "$work/cmp.out"
      fail "the restored file is not the original"
    fi
    ;;
  abort | abort-at-*)
    if [[ $scenario == abort-at-* ]] && [ -e "$backup" ] && [ "$before" != "$(sha256sum "$db" | cut -d' ' -f1)" ]; then
      fail "the conversion had ended before Alt+A: this machine needs a larger sample for this moment"
    fi
    [ ! -e "$backup" ] || [ "$scenario" = abort ] || fail "the aborted conversion left its backup"
    [ ! -s "$db-journal" ] || fail "a rollback journal with content was left behind"
    after=$(sha256sum "$db" | cut -d' ' -f1)
    [ "$before" = "$after" ] || fail "the aborted conversion changed the file"
    ;;
esac
echo "PASS: $scenario"
