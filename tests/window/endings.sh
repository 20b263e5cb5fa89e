# SPDX-License-Identifier: GPL-2.0-or-later
# Closing the window, or another client destroying it, ends the program with status 0, SIGINT
# with 130, SIGTERM with 143 and SIGHUP with 129, each within a second and without a word on
# stderr, in every phase of the show: the dedication dots, the key wait, the wave, the first
# flag's pause, a caption card's pause and the closing fade.
# The instances run side by side on one server, each acted on at its own time.
source "$(dirname "$0")/xvfb.bash"

KEYS_AT=$PROMPT_UP
WAIT_AT=$(awk -v t="$KEYS_AT" 'BEGIN { print t + 0.5 }')
# name  keys  seconds-after-the-keys (or after the start, without keys)  action
CASES="
dots_close     -    3    close
dots_int       -    3    INT
dots_term      -    3    TERM
dots_hup       -    3    HUP
dots_destroy   -    3    destroy
wait_close     -    $WAIT_AT close
wait_int       -    $WAIT_AT INT
wait_term      -    $WAIT_AT TERM
wait_destroy   -    $WAIT_AT destroy
wave_close     a    0.4  close
flag_close     a    4.4  close
flag_int       a    4.4  INT
flag_term      a    4.4  TERM
flag_hup       a    4.4  HUP
caption_close  a    6.9  close
caption_term   a    6.9  TERM
fade_close     a+b  8    close
fade_int       a+b  8    INT
"

start_xvfb 800x600
declare -A keys after action due acted win
while read -r name k s a; do
  [ -z "$name" ] && continue
  keys[$name]=$k after[$name]=$s action[$name]=$a
  launch "$name"
done <<<"$CASES"
t_start=$(now)
# The loop below keeps time in whole milliseconds without starting a process (a busy machine
# makes every awk or date that the loop would start per instance cost a noticeable moment).
tick() { local t=${EPOCHREALTIME/[.,]/}; NOW_MS=$((10#$t / 1000)); }
ms_of() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }
tick
start_ms=$NOW_MS keys_at_ms=$(ms_of "$KEYS_AT") limit_ms=$(ms_of "$(awk -v t="$KEYS_AT" -v u="$(upper 28)" 'BEGIN { print t + u }')")
declare -A after_ms
for name in "${!keys[@]}"; do
  win[$name]=$(window_of "$name") || fail "$name: no window"
  after_ms[$name]=$(ms_of "${after[$name]}")
  [ "${keys[$name]}" = - ] && due[$name]=$((start_ms + ${after_ms[$name]}))
done

keys_sent=0
while :; do
  tick
  if [ $keys_sent = 0 ] && ((NOW_MS - start_ms >= keys_at_ms)); then
    for name in "${!keys[@]}"; do
      [ "${keys[$name]}" = - ] && continue
      ended "$name" && continue
      keys_to "${win[$name]}" ${keys[$name]//+/ }
      tick
      due[$name]=$((NOW_MS + ${after_ms[$name]}))
    done
    keys_sent=1
  fi
  left=0
  for name in "${!keys[@]}"; do
    [ -n "${acted[$name]:-}" ] && continue
    left=1
    tick
    [ -n "${due[$name]:-}" ] && ((${due[$name]} <= NOW_MS)) || continue
    if ended "$name"; then
      fail "$name: ended before the ${action[$name]} (status $(status_of "$name"))"
      acted[$name]=-
      continue
    fi
    # The time counts from when the request has gone out: starting the X client that sends a close
    # or a destroy can take seconds of its own on a busy machine.
    case ${action[$name]} in
      close) close_window "${win[$name]}" ;;
      destroy) destroy_window "${win[$name]}" ;;
      *) kill -"${action[$name]}" "$(pid_of "$name")" ;;
    esac
    acted[$name]=$(now)
  done
  [ $left = 0 ] && break
  ((NOW_MS - start_ms >= limit_ms)) && { fail "timed out"; break; }
  sleep 0.02
done

for name in $(printf '%s\n' "${!keys[@]}" | sort); do
  [ "${acted[$name]:-}" = - ] && continue
  case ${action[$name]} in close | destroy) want=0 ;; INT) want=130 ;; TERM) want=143 ;; HUP) want=129 ;; esac
  if ! wait_end "$name" 5; then
    fail "$name: still running $(upper 5) s after the ${action[$name]}"
    continue
  fi
  took=$(elapsed "${acted[$name]}" "$(ended_at "$name")")
  le "$took" 0 && took=0.00  # ended while the client that asked was still exiting
  status=$(status_of "$name")
  if [ "$status" = "$want" ] && le "$took" "$(upper 3)" && [ ! -s "$WORK/$name.err" ]; then
    pass "$name: status $status after $took s"
  else
    fail "$name: status $status (want $want) after $took s; stderr: $(head -c 300 "$WORK/$name.err")"
  fi
done
finish
