#!/usr/bin/env python3
"""The quiz on the kernel's own console: Debian's kernel in QEMU (TCG), VGA text mode, the
program on tty1 with TERM=linux, the PC's key codes sent through QEMU's monitor, the screen
read back cell by cell from /dev/vcsa1 through a small agent in the guest.

It checks what the console's keymap would otherwise turn into other keys (Print Screen,
Pause, Num Lock, Scroll Lock with Ctrl and without), the quiz from question 1 to the farewell,
the breaks, and that the keymap, its strings, the keyboard's modes and the terminal's settings
are the same after every ending as before it, SIGKILL included; and, run as an ordinary user,
that the program leaves the keymap alone."""

import argparse
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Every wait of the test is for a condition, looked at again this often, for at most this long.
LOOK_EVERY = 0.1
LONGEST_WAIT = 60.0


class Failure(Exception):
    pass


def wait_for(what, condition):
    """Waits until condition() returns something true, and returns it."""
    deadline = time.monotonic() + LONGEST_WAIT
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("waited %d s in vain for %s" % (LONGEST_WAIT, what))
        time.sleep(LOOK_EVERY)


# ---------------------------------------------------------------------------------------
# The guest: kernel, initramfs, QEMU.

def kernel_image(cache):
    """Debian's current kernel, unpacked from its package, not installed; kept in the cache."""
    found = glob.glob(os.path.join(cache, "boot", "vmlinuz-*"))
    if found:
        return found[0]
    os.makedirs(cache, exist_ok=True)
    depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], check=True,
                             capture_output=True, text=True).stdout
    package = next(line.split(":", 1)[1].strip() for line in depends.splitlines()
                   if line.strip().startswith("Depends:"))
    fetched = subprocess.run(["apt-get", "download", package], cwd=cache,
                             capture_output=True, text=True)
    if fetched.returncode != 0:
        raise Failure("apt-get download %s failed:\n%s" % (package, fetched.stderr))
    deb = glob.glob(os.path.join(cache, package + "_*.deb"))[0]
    tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", cache, "--wildcards", "./boot/vmlinuz-*"],
                   stdin=tar.stdout, check=True)
    tar.wait()
    os.unlink(deb)
    return glob.glob(os.path.join(cache, "boot", "vmlinuz-*"))[0]


def libraries_of(programs):
    found = set()
    for program in programs:
        listed = subprocess.run(["ldd", program], check=True, capture_output=True,
                                text=True).stdout
        found.update(word for word in listed.split() if word.startswith("/"))
    return sorted(found)


def terminfo_entry(name):
    for folder in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"):
        path = os.path.join(folder, name[0], name)
        if os.path.exists(path):
            return path
    raise Failure("no terminfo entry for " + name)


def make_initramfs(work, program, state_tool):
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy(shutil.which("busybox"), os.path.join(root, "bin", "busybox"))
    shutil.copy(program, os.path.join(root, "bin", "veldran"))
    shutil.copy(state_tool, os.path.join(root, "bin", "console-state"))
    for library in libraries_of([program, state_tool]):
        target = root + library
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(library, target)  # the file the link names
    entry = root + "/usr/share/terminfo/l/linux"
    os.makedirs(os.path.dirname(entry))
    shutil.copy(terminfo_entry("linux"), entry)
    shutil.copy(os.path.join(HERE, "console-init.sh"), os.path.join(root, "init"))
    os.chmod(os.path.join(root, "init"), 0o755)
    archive = os.path.join(work, "initrd.gz")
    files = subprocess.run(["find", "."], cwd=root, check=True, capture_output=True).stdout
    with open(archive, "wb") as out:
        cpio = subprocess.Popen(["busybox", "cpio", "-o", "-H", "newc"], cwd=root,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        gzip = subprocess.Popen(["gzip", "-1"], stdin=cpio.stdout, stdout=out)
        cpio.stdin.write(files)
        cpio.stdin.close()
        gzip.wait()
        cpio.wait()
    return archive


class Guest:
    def __init__(self, work, kernel, initramfs):
        self.work = work
        qmp = os.path.join(work, "qmp.sock")
        agent = os.path.join(work, "agent.sock")
        self.printer = os.path.join(work, "printer.out")
        self.qemu = subprocess.Popen([
            "qemu-system-x86_64", "-accel", "tcg,tb-size=64", "-m", "256", "-smp", "1",
            "-kernel", kernel, "-initrd", initramfs,
            # Kernel messages on the first serial port, never on the console under test.
            "-append", "console=ttyS0 panic=-1 quiet",
            "-display", "none", "-vga", "std", "-no-reboot",
            "-serial", "file:" + os.path.join(work, "kernel.log"),
            "-chardev", "socket,id=agent,path=%s,server=on,wait=off" % agent,
            "-serial", "chardev:agent",
            # The standard printer of the printer echo: PRINTER=/dev/ttyS2.
            "-serial", "file:" + self.printer,
            "-qmp", "unix:%s,server=on,wait=off" % qmp,
        ], stdin=subprocess.DEVNULL)
        self.monitor = self._connect(qmp)
        self._monitor_reply()
        self._monitor("qmp_capabilities")
        self.agent = self._connect(agent)
        if self._agent_line() != "ready":
            raise Failure("the guest did not start its agent")

    def _connect(self, path):
        def connected():
            if self.qemu.poll() is not None:
                raise Failure("QEMU ended with status %d" % self.qemu.returncode)
            try:
                link = socket.socket(socket.AF_UNIX)
                link.connect(path)
                return link.makefile("rw")
            except OSError:
                return None
        return wait_for("QEMU's socket " + os.path.basename(path), connected)

    def _monitor_reply(self):
        while True:
            line = self.monitor.readline()
            if not line:
                raise Failure("QEMU's monitor closed")
            message = json.loads(line)
            if "event" not in message:
                return message

    def _monitor(self, command, **arguments):
        self.monitor.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.monitor.flush()
        reply = self._monitor_reply()
        if "error" in reply:
            raise Failure("QEMU refused %s: %s" % (command, reply["error"]))

    def _agent_line(self):
        line = self.agent.readline()
        if not line:
            raise Failure("the guest's agent went away; kernel log:\n" + self.kernel_log())
        return line.rstrip("\n")

    def ask(self, line):
        self.agent.write(line + "\n")
        self.agent.flush()
        return self._agent_line()

    def press(self, *keys):
        """One chord of PC keys by their QEMU names: pressed in order, released together."""
        self._monitor("send-key", keys=[{"type": "qcode", "data": key} for key in keys])

    def kernel_log(self):
        with open(os.path.join(self.work, "kernel.log"), errors="replace") as log:
            return log.read()[-3000:]

    def printed(self):
        with open(self.printer, "rb") as out:
            return out.read().decode("cp437")

    def close(self):
        if self.qemu.poll() is None:
            try:
                self.agent.write("off\n")
                self.agent.flush()
                self.qemu.wait(timeout=LONGEST_WAIT)
            except (OSError, subprocess.TimeoutExpired):
                self.qemu.kill()
                self.qemu.wait()


# ---------------------------------------------------------------------------------------
# What the console shows and holds.

class Screen:
    def __init__(self, reply):
        cells = bytes.fromhex(reply.split(" ", 1)[1])
        self.rows, self.columns = cells[0], cells[1]
        self.cells = cells[4:]

    def text(self, row):
        start = 2 * (row - 1) * self.columns
        return bytes(self.cells[start:start + 2 * self.columns:2]).decode("cp437")

    def colours(self, row):
        start = 2 * (row - 1) * self.columns
        attributes = self.cells[start + 1:start + 2 * self.columns:2]
        foreground = "".join("%x" % (a & 15) for a in attributes)
        background = "".join("%x" % ((a >> 4) & 7) for a in attributes)
        return foreground, background

    def differences(self, expected):
        """The rows that differ from an expected screen, as the browser tests have them."""
        rows = []
        for number, row in enumerate(expected["rows"], start=1):
            foreground, background = self.colours(number)
            if (self.text(number), foreground, background) != (
                    row["text"], row["foreground"], row["background"]):
                rows.append(number)
        return rows

    def dump(self):
        return "\n".join("%2d|%s|" % (row, self.text(row)) for row in range(1, self.rows + 1))


class Console:
    def __init__(self, guest, screens):
        self.guest = guest
        self.screens = screens["screens"]
        self.answers = screens["answers"]

    def screen(self):
        return Screen(self.guest.ask("screen"))

    def state(self):
        return self.guest.ask("state")

    def await_screen(self, name):
        last = [None]

        def shown():
            last[0] = self.screen()
            return not last[0].differences(self.screens[name])
        try:
            wait_for("the screen '%s'" % name, shown)
        except Failure:
            raise Failure("the screen '%s' never showed; rows %s differ, the console shows:\n%s"
                          % (name, last[0].differences(self.screens[name]), last[0].dump()))

    def start(self, command):
        if self.guest.ask("ended") == "running":
            raise Failure("a program still runs on tty1")
        self.guest.ask("run " + command)

    def await_end(self):
        reply = wait_for("the program's end",
                         lambda: (reply := self.guest.ask("ended")) != "running" and reply)
        return reply.split(" ")[1], reply

    def answer_closing_prompt(self):
        """The closing prompt discards the keys typed before its short pause, which shows
        nothing: a key is pressed again and again until the program has ended. The keys left
        over are flushed before the next program starts."""
        presses = [0]

        def ended():
            reply = self.guest.ask("ended")
            if reply != "running":
                return reply
            if presses[0] % 5 == 0:
                self.guest.press("x")
            presses[0] += 1
            return None
        reply = wait_for("the end after the closing prompt", ended)
        if reply.split(" ")[1] != "0":
            raise Failure("the program ended with " + reply)

    def expect_end(self, what):
        status, reply = self.await_end()
        if status != "0":
            raise Failure("%s: the program ended with %s" % (what, reply))

    def signal(self, name, program):
        if self.guest.ask("signal %s %s" % (name, program)) == "sent":
            raise Failure("no %s to send SIG%s" % (program, name))

    def expect_state(self, before, what):
        after = self.state()
        if after != before:
            raise Failure("%s: the console is not as before:\n%s" % (what, state_difference(
                before, after)))


def state_difference(before, after):
    old = before.split(" ", 1)[1].split("|")
    new = after.split(" ", 1)[1].split("|")
    return "\n".join("before: %s\nafter:  %s" % (a[:200], b[:200])
                     for a, b in zip(old, new) if a != b)


def keyboard_of(state):
    """The console's keyboard in a state: its modes, keymap and strings, not the terminal's
    settings, which are the running program's."""
    return [part for part in state.split(" ", 1)[1].split("|") if not part.startswith("termios")]


def key_of(character):
    return ("shift", character.lower()) if character.isupper() else (character,)


# ---------------------------------------------------------------------------------------
# The checks.

QUIZ = "env TERM=linux PRINTER=/dev/ttyS2 /bin/veldran"


def quiz_with_the_pc_keys(console, before):
    """Question 1 to the farewell, the PC keys among the answers, as root (the keymap is the
    program's)."""
    guest = console.guest
    answers = console.answers["score 13"]
    console.start(QUIZ)
    console.await_screen("question 1")
    if keyboard_of(console.state()) == keyboard_of(before):
        raise Failure("the program runs, and the console's keymap is as before")
    # Print Screen alone, and with Shift, gives the quiz nothing: no break.
    guest.press("print")
    guest.press("shift", "print")
    guest.press(*key_of(answers[0]))
    console.await_screen("question 2")
    # Scroll Lock alone is only a lock key: the console does not hold its output.
    guest.press("scroll_lock")
    guest.press(*key_of(answers[1]))
    console.await_screen("question 3")
    # Ctrl+Num Lock pauses; the key that resumes is not an answer.
    guest.press("ctrl", "num_lock")
    guest.press("a")
    guest.press(*key_of(answers[2]))
    console.await_screen("question 4")
    # Pause pauses as well.
    guest.press("pause")
    guest.press("c")
    guest.press(*key_of(answers[3]))
    console.await_screen("question 5")
    # Ctrl+Print Screen switches the printer echo on, and then off; the key it queues is
    # passed over.
    guest.press("ctrl", "print")
    guest.press(*key_of(answers[4]))
    console.await_screen("question 6")
    wait_for("question 6 on the printer", lambda: "Question 6:" in guest.printed())
    guest.press("ctrl", "print")
    guest.press(*key_of(answers[5]))
    console.await_screen("question 7")
    for number, answer in enumerate(answers[6:], start=8):
        guest.press(*key_of(answer))
        console.await_screen("question %d" % number if number <= 13 else "score 13")
    # Any key ends the score page's wait, but neither Pause (it pauses, and the key that
    # resumes is not taken) nor Print Screen alone is a key; Ctrl+Print Screen is, and it
    # switches the printer echo on for the farewell.
    guest.press("pause")
    guest.press("x")
    guest.press("print")
    guest.press("ctrl", "print")
    console.await_screen("farewell")
    console.expect_end("the quiz to its farewell")
    printed = guest.printed()
    # The farewell's last line: its first is the header that every question shows too.
    farewell = [row["text"].rstrip() for row in console.screens["farewell"]["rows"]
                if row["text"].strip()][-1]
    if "Question 7:" in printed or farewell not in printed:
        raise Failure("the printer echo was not on for question 6 and the farewell alone:\n"
                      + printed)
    console.expect_state(before, "after the farewell")


def break_by(console, before, chord):
    console.start(QUIZ)
    console.await_screen("question 1")
    console.guest.press(*chord)
    console.await_screen("break at question 1")
    console.answer_closing_prompt()
    console.expect_state(before, "after the break by " + "+".join(chord))


def killed(console, before):
    """SIGKILL cannot be caught: the keymap is given back all the same."""
    console.start(QUIZ)
    console.await_screen("question 1")
    console.signal("KILL", "veldran")
    console.await_end()
    wait_for("the keymap given back after SIGKILL",
             lambda: keyboard_of(console.state()) == keyboard_of(before))


def stopped_and_continued(console, before):
    """A stop gives the keymap back, and the continue takes it again."""
    console.start(QUIZ)
    console.await_screen("question 1")
    taken = keyboard_of(console.state())
    console.signal("TSTP", "veldran")
    wait_for("the keymap given back for the stop",
             lambda: keyboard_of(console.state()) == keyboard_of(before))
    console.signal("CONT", "veldran")
    wait_for("the keymap taken again after the stop",
             lambda: keyboard_of(console.state()) == taken)
    console.guest.press("ctrl", "pause")
    console.await_screen("break at question 1")
    console.answer_closing_prompt()
    console.expect_state(before, "after a stop and a break")


def crashed_without_guardian(console, before):
    """A crash gives the keymap back from its handler: with the guardian gone, nothing else
    could."""
    console.start(QUIZ)
    console.await_screen("question 1")
    console.signal("KILL", "veldran-keys")
    console.signal("SEGV", "veldran")
    status, reply = console.await_end()
    if status != str(128 + 11):
        raise Failure("the crash ended the program with " + reply)
    console.expect_state(before, "after a crash")


def as_ordinary_user(console, before):
    """Without the right to the keymap the program leaves it alone, and the console's own
    keys do what it makes of them: Pause is F1, Ctrl+Print Screen is Ctrl+\\, the break."""
    console.start("chown player /dev/tty1; su player -c '%s'" % QUIZ)
    console.await_screen("question 1")
    during = console.state()
    if keyboard_of(during) != keyboard_of(before):
        raise Failure("an ordinary user's program changed the console's keyboard:\n"
                      + state_difference(before, during))
    # Pause is what F1 is elsewhere, passed over at a question: no pause.
    console.guest.press("pause")
    console.guest.press(*key_of(console.answers["score 13"][0]))
    console.await_screen("question 2")
    console.guest.press("ctrl", "print")
    console.await_screen("break at question 2")
    console.answer_closing_prompt()
    console.expect_state(before, "after an ordinary user's quiz")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--state-tool", required=True)
    parser.add_argument("--screens", required=True, help="expected-screens.json")
    parser.add_argument("--kernel-cache", required=True)
    arguments = parser.parse_args()
    with open(arguments.screens) as screens_file:
        screens = json.load(screens_file)
    work = tempfile.mkdtemp(prefix="veldran-vt-")
    guest = None
    try:
        kernel = kernel_image(arguments.kernel_cache)
        initramfs = make_initramfs(work, arguments.program, arguments.state_tool)
        started = time.monotonic()
        guest = Guest(work, kernel, initramfs)
        console = Console(guest, screens)
        before = console.state()
        for name, check in [
                ("the quiz with the PC keys", lambda: quiz_with_the_pc_keys(console, before)),
                ("Ctrl+Pause", lambda: break_by(console, before, ("ctrl", "pause"))),
                ("Ctrl+Scroll Lock", lambda: break_by(console, before, ("ctrl", "scroll_lock"))),
                ("a stop", lambda: stopped_and_continued(console, before)),
                ("a crash", lambda: crashed_without_guardian(console, before)),
                ("an ordinary user", lambda: as_ordinary_user(console, before)),
                ("SIGKILL", lambda: killed(console, before))]:
            check()
            print("ok: %s (%.1f s since boot)" % (name, time.monotonic() - started))
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        if guest:
            print("kernel log:\n" + guest.kernel_log(), file=sys.stderr)
        return 1
    finally:
        if guest:
            guest.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
