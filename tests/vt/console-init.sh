#!/bin/busybox sh
# The guest's side of the Linux console test, as its first process: the quiz runs on tty1,
# and every question from the host comes on the second serial port and is answered there on
# one line.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# An ordinary user, who may not change the console's keymap.
mkdir -p /etc /home/player
echo 'root:x:0:0::/:/bin/sh' >/etc/passwd
echo 'player:x:1000:1000::/home/player:/bin/sh' >>/etc/passwd
echo 'root:x:0:' >/etc/group
echo 'player:x:1000:' >>/etc/group
chown 1000:1000 /home/player
# Nothing has run yet.
echo - >/tmp/ended
: >/tmp/stderr
stty -F /dev/ttyS1 raw -echo
exec 3<>/dev/ttyS1
chvt 1
reply() { echo "$*" >&3; }
reply ready
while read -r command argument <&3; do
  case $command in
    # The screen of tty1 as the console holds it: the rows, the columns, the cursor, then a
    # character and its colours for every cell, in hexadecimal.
    screen) reply "screen $(xxd -p /dev/vcsa1 | tr -d '\n')" ;;
    # The console's keyboard, keymap and terminal settings, one line each.
    state) reply "state $(console-state /dev/tty1 | tr '\n' '|')" ;;
    # A command on tty1 as its controlling terminal, in the background; "ended" tells its
    # exit status once it has one.
    run)
      rm -f /tmp/ended
      console-state --flush /dev/tty1 >/dev/null
      # An ending leaves its screen: cleared, so that it cannot pass for the next one's.
      printf '\033[H\033[2J' >/dev/tty1
      setsid -c sh -c "$argument; echo \$? >/tmp/ended" </dev/tty1 >/dev/tty1 2>/tmp/stderr &
      reply started
      ;;
    ended)
      if [ -e /tmp/ended ]; then reply "ended $(cat /tmp/ended) $(tr '\n' '|' </tmp/stderr)"; else reply running; fi
      ;;
    # A signal for the processes of that name, not for those that renamed themselves since:
    # "signal KILL veldran".
    signal)
      set -- $argument
      sent=""
      for pid in $(pidof "$2"); do
        [ "$(cat /proc/$pid/comm)" = "$2" ] && kill -s "$1" "$pid" && sent="$sent $pid"
      done
      reply "sent$sent"
      ;;
    processes) reply "processes $(ps -o comm | tr '\n' ' ')" ;;
    off) poweroff -f ;;
  esac
done
