#!/usr/bin/env bash
# A long run of Zentor under steady traffic with its peers failing on a schedule (not part of
# the test command):
#
#   scripts/soak.sh [MINUTES] [BUILD_DIR]      (default 60 minutes, build/)
#
# Zentor runs headless from a temporary home folder against zentor-hostsim (TCP), a real FTP
# server (pyftpdlib) and zentor-rdssim, with a database whose music table knows every cart
# played. The host plays one cart a second. On a schedule the host drops its connections (every
# 5 minutes; no cart is played until Zentor is back), the encoder drops (every 7 minutes) and
# the FTP server is stopped for a minute (every 10 minutes); SOAK_SCHEDULE="300 420 600 60"
# gives those four figures in seconds for a short try. Every minute a line gives Zentor's
# resident memory and the counts so far; at the end Zentor is stopped and the counts are
# checked: every play start the host sent must have exactly one as-run entry (entries lost and
# entries too many: 0, counted per cart) and every as-run line is 219 columns. Exits non-zero
# when they are not, when Zentor ended on its own or when the sanitizers reported something.
# SOAK_KEEP_HOME=1 keeps the home folder.
#
# Needs a build of zentor, zentor-hostsim and zentor-rdssim:
#   cmake --build build --target zentor zentor-hostsim zentor-rdssim
# A sanitizer build works (its memory figures include the sanitizer's own) and reports leaks
# when Zentor stops. Run it niced on a shared machine:  nice -n 19 scripts/soak.sh 60 > soak.log
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-60}"
build="${2:-build}"
for p in apps/zentor/zentor tools/hostsim/zentor-hostsim tools/rdssim/zentor-rdssim; do
  [[ -x "$build/$p" ]] || { echo "No $build/$p: build it first (see the comment at the top)" >&2; exit 2; }
done
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16}"
exec /usr/bin/python3 - "$minutes" "$build" <<'PY'
import collections, os, re, select, shutil, signal, sqlite3, subprocess, sys, tempfile, time

minutes, build = float(sys.argv[1]), sys.argv[2]
ZENTOR = os.path.join(build, "apps/zentor/zentor")
HOSTSIM = os.path.join(build, "tools/hostsim/zentor-hostsim")
RDSSIM = os.path.join(build, "tools/rdssim/zentor-rdssim")
# The schedule in seconds; SOAK_SCHEDULE="host encoder ftp ftp-down" changes it for a short try.
HOST_DROP_EVERY, ENCODER_DROP_EVERY, FTP_DOWN_EVERY, FTP_DOWN_FOR = (
    int(x) for x in os.environ.get("SOAK_SCHEDULE", "300 420 600 60").split())
FTP_PASSWORD = "Soak-pw-31"

home = tempfile.mkdtemp(prefix="zentor-soak-")
procs = []


def say(text):
    print(time.strftime("%H:%M:%S"), text, flush=True)


class Peer:
    """A child process whose output is collected as it comes."""

    def __init__(self, args, stdin=False, env=None):
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.text = ""
        procs.append(self)

    def pump(self, wait=0.0):
        while True:
            ready, _, _ = select.select([self.proc.stdout], [], [], wait)
            if not ready:
                return
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return
            self.text += chunk.decode("latin-1")
            wait = 0

    def wait_for(self, pattern, timeout=30, count=1):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.1)
            if len(re.findall(pattern, self.text)) >= count:
                return re.findall(pattern, self.text)[count - 1]
        raise SystemExit("soak: no '%s' in time:\n%s" % (pattern, self.text[-3000:]))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def stop(self, sig=signal.SIGTERM, timeout=20):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.pump()


def start_ftp(port=0):
    ftp = Peer(["/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(port), "-w", "-d", ftp_root,
                "-u", "zentor", "-P", FTP_PASSWORD])
    return ftp, int(ftp.wait_for(r"starting FTP server on 127\.0\.0\.1:(\d+)"))


def ini(section_values):
    with open(os.path.join(home, "Zentor.ini"), "w", newline="\r\n", encoding="latin-1") as f:
        for section, values in section_values.items():
            f.write("[%s]\n" % section)
            for k, v in values.items():
                f.write("%s=%s\n" % (k, v))


def scramble(text, offset=9):
    # The FTP password as the settings keep it: each byte XOR (its position + 9).
    return "".join(chr(ord(c) ^ ((i + offset) % 256)) if ord(c) ^ ((i + offset) % 256) else c
                   for i, c in enumerate(text))


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def asrun_lines():
    lines = []
    for name in sorted(os.listdir(home)):
        if name.endswith("_Zentor_Log.Txt"):
            with open(os.path.join(home, name), "rb") as f:
                lines += [l[:-1] if l.endswith(b"\r") else l for l in f.read().split(b"\n") if l]
    return lines


try:
    ftp_root = os.path.join(home, "ftp")
    os.makedirs(ftp_root)
    os.makedirs(os.path.join(home, "out"))
    host = Peer([HOSTSIM, "--text-port", "0", "--xfr-port", "0", "--stdin"], stdin=True)
    text_port = int(host.wait_for(r"text server listening on [\d.]+:(\d+)"))
    xfr_port = int(host.wait_for(r"transfer server listening on [\d.]+:(\d+)"))
    encoder = Peer([RDSSIM, "--port", "0", "--model", "2"], stdin=True)
    encoder_port = int(encoder.wait_for(r"listening on [\d.]+:(\d+)"))
    ftp, ftp_port = start_ftp()
    ini({"General": {"ConnectType": 1},
         "TCPIP": {"IPAddress": "127.0.0.1", "ListenPort": text_port, "XfrPort": xfr_port},
         "Music": {"UseMusic": "True"},
         "Posting": {"TextDir": os.path.join(home, "out"), "TxtBB": "Now playing...", "PostTxtFTP": "True"},
         "FTP": {"ServerURL": "127.0.0.1", "Port": ftp_port, "PassiveMode": "True", "UserName": "zentor",
                 "Pwd": scramble(FTP_PASSWORD)},
         "RDS": {"Enabled": "True", "Encoder": 2, "CommMode": 1, "RDS_IP_Addr": "127.0.0.1",
                 "RDS_IP_Port": encoder_port}})
    env = dict(os.environ)
    for k in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(k, None)
    # A first start makes the database; then the music category and a song for every cart
    # played go in, so each play start is posted, uploaded, sent to the encoder and logged.
    first = Peer([ZENTOR, "--headless", "--home", home], env=env)
    host.wait_for(r"recv 1Zentor", 60)
    first.stop()
    db = sqlite3.connect(os.path.join(home, "Data", "Zentor.db"), isolation_level=None)
    db.execute("BEGIN")
    db.execute("UPDATE CARTCAT SET Masks = 'M###' WHERE Category = 'Music'")
    db.executemany("INSERT INTO MUSIC (CartNo, Title, Artist) VALUES (?, ?, ?)",
                   [("M%03d" % i, "Song %03d" % i, "Artist %d" % i) for i in range(1000)])
    db.execute("COMMIT")
    db.close()
    zentor = Peer([ZENTOR, "--headless", "--home", home], env=env)
    host.wait_for(r"recv 1Zentor", 60, 2)
    say("soak: %g minutes, home %s, Zentor pid %d" % (minutes, home, zentor.proc.pid))

    start = time.time()
    end = start + minutes * 60
    sent = 0
    skipped = 0
    # How often each cart was played: the carts come round again, so an entry is matched to a
    # play start by its cart and its count, not by the total alone (a duplicate would hide a loss).
    sent_carts = collections.Counter()
    logins = 2
    ftp_down_until = 0
    next_minute = start
    next_host_drop = start + HOST_DROP_EVERY
    next_encoder_drop = start + ENCODER_DROP_EVERY
    next_ftp_stop = start + FTP_DOWN_EVERY
    rss = []
    n = 0
    while time.time() < end:
        now = time.time()
        if now >= next_minute:
            rss.append(rss_kb(zentor.proc.pid))
            entries = sum(1 for l in asrun_lines() if l[24:28].strip())
            say("minute %d: RSS %d kB, sent %d, logged %d, skipped during host drops %d" %
                (len(rss) - 1, rss[-1], sent, entries, skipped))
            next_minute += 60
        if zentor.proc.poll() is not None:
            raise SystemExit("soak: Zentor ended (exit %s):\n%s" % (zentor.proc.returncode, zentor.text[-3000:]))
        if now >= next_host_drop:
            next_host_drop += HOST_DROP_EVERY
            host.send("!drop")
            logins += 1
            # No cart is played while the link is down: the host would have no one to tell.
            before = time.time()
            host.wait_for(r"recv 1Zentor", 60, logins)
            skipped += int(time.time() - before)
            n += int(time.time() - before)
            say("host dropped and came back")
        if now >= next_encoder_drop:
            next_encoder_drop += ENCODER_DROP_EVERY
            encoder.send("!drop")
            say("encoder dropped")
        if now >= next_ftp_stop:
            next_ftp_stop += FTP_DOWN_EVERY
            ftp.stop()
            ftp_down_until = now + FTP_DOWN_FOR
            say("FTP server stopped")
        if ftp_down_until and now >= ftp_down_until:
            ftp, _ = start_ftp(ftp_port)
            ftp_down_until = 0
            say("FTP server back")
        n += 1
        cart = "M%03d" % (n % 1000)
        host.send("1P%s  0 03:25 0" % cart)
        sent += 1
        sent_carts[cart] += 1
        for p in (host, encoder, zentor, ftp):
            p.pump()  # keeps their pipes from filling
        time.sleep(max(0.0, start + n - time.time()))

    # Zentor is given time to write what is queued, then stopped.
    time.sleep(5)
    zentor.stop()
    rss_text = ", ".join(str(r) for r in rss)
    lines = asrun_lines()
    entries = [l for l in lines if l[24:28].strip()]
    bad = [l for l in lines if len(l) != 219]
    statuses = {}
    for l in entries:
        s = l[66:76].decode("latin-1").strip()
        statuses[s] = statuses.get(s, 0) + 1
    logged_carts = collections.Counter(l[24:28].decode("latin-1").strip() for l in entries)
    lost = sum((sent_carts - logged_carts).values())
    twice = sum((logged_carts - sent_carts).values())
    say("RSS per minute (kB): " + rss_text)
    if len(rss) > 1:
        say("RSS growth: %d kB from minute 1 to minute %d" % (rss[-1] - rss[1], len(rss) - 1))
    say("sent %d, logged %d %s, entries lost %d, entries too many %d, lines not 219 wide %d, Zentor exit %s" %
        (sent, len(entries), statuses, lost, twice, len(bad), zentor.proc.returncode))
    leaks = re.findall(r"SUMMARY: AddressSanitizer: .*", zentor.text)
    say("sanitizer: " + (leaks[0] if leaks else "nothing reported"))
    sys.exit(0 if lost == 0 and twice == 0 and not bad and zentor.proc.returncode == 0 and not leaks else 1)
finally:
    for p in reversed(procs):
        try:
            p.stop(signal.SIGTERM, 5)
        except Exception:
            pass
    if os.environ.get("SOAK_KEEP_HOME"):
        say("home kept: " + home)
    else:
        shutil.rmtree(home, ignore_errors=True)
PY
