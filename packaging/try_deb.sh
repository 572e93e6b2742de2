#!/usr/bin/env bash
# A package tried as a new sysop would, on a fresh Debian: installed with
# apt-get into a debootstrap chroot (made once, kept in CHROOT), a game
# directory made with --init, a local game played on a pseudo-terminal to
# its farewell, the package removed, the game directory still there.
#
#   packaging/try_deb.sh PACKAGE.deb [CHROOT]     (as root, with the mirror reachable)
set -euo pipefail
deb=$(realpath "$1")
root=${2:-/var/tmp/velvane-chroot}
[ "$(id -u)" = 0 ] || { echo "try_deb.sh: run as root (debootstrap, chroot)" >&2; exit 1; }
if [ ! -x "$root/usr/bin/apt-get" ]; then
    echo "debootstrap bookworm into $root"
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian > "$root.log" 2>&1 ||
        { tail -n 20 "$root.log"; exit 1; }
fi
mounted=()
cleanup() { for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || true; done; }
trap cleanup EXIT
for m in proc dev/pts; do
    mountpoint -q "$root/$m" || { mount --bind "/$m" "$root/$m"; mounted=("$root/$m" "${mounted[@]}"); }
done
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root "$@"; }

cp "$deb" "$root/tmp/"
name=$(basename "$deb")
in_root apt-get install -y -q "/tmp/$name" > "$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; exit 1; }
echo "installed $name"
rm -rf "$root/srv/game"
in_root velvane --init /srv/game > /dev/null
cp "$root/usr/share/velvane/DOOR.SYS" "$root/srv/game/DOOR.SYS"
[ -f "$root/srv/game/DOOR.CFG" ] && echo "--init made /srv/game/DOOR.CFG"

# The local game: the title screen from /usr/share/velvane, the opening
# menu, Q and the answers after it, "Returning you to DOS".
python3 - "$root" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time
root = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv("/usr/sbin/chroot", ["chroot", root, "/usr/bin/env", "-i", "TERM=xterm", "PATH=/usr/bin:/bin:/usr/games",
                                  "/bin/sh", "-c", "cd /srv/game && exec velvane LOCAL"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
seen = b""
def wait_for(text, seconds):
    global seen
    end = time.time() + seconds
    while time.time() < end and text not in seen:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
    return text in seen
ok = True
if not wait_for(b"Your Choice", 20):
    print("no opening menu; the screen's end:", seen[-400:]); ok = False
else:
    print("the local game reached the opening menu")
    if b"File not found" in seen:
        print("a screen file was not found"); ok = False
    for key in (b"Q", b"\r", b"Y", b"\r"):
        os.write(fd, key); time.sleep(0.5)
    if wait_for(b"Returning you to DOS", 10):
        print("the game ended with its farewell")
    else:
        print("no farewell; the screen's end:", seen[-400:]); ok = False
for _ in range(50):
    done, status = os.waitpid(pid, os.WNOHANG)
    if done: break
    time.sleep(0.1)
else:
    os.kill(pid, 9); os.waitpid(pid, 0); print("the game did not end"); ok = False
sys.exit(0 if ok else 1)
PY
ls "$root/srv/game"
in_root apt-get remove -y -q velvane > "$root/tmp/remove.log" 2>&1 || { cat "$root/tmp/remove.log"; exit 1; }
[ ! -e "$root/usr/games/velvane" ] && [ ! -e "$root/usr/share/velvane" ] && echo "removed: /usr/games/velvane and /usr/share/velvane are gone"
[ -f "$root/srv/game/DOOR.CFG" ] && [ -f "$root/srv/game/VELVA.USR" ] && echo "the game directory /srv/game is still there with its files"
