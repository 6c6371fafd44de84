#!/usr/bin/python3
"""Runs the client and the floor side by side and prints one table.

Usage: bench.py BUILD_DIR [--startup-only | --download-only]   (run by run-bench.sh under xvfb-run, so that DISPLAY names an Xvfb
server; the offscreen figures ignore it).

Start-up: both programs run with KORVANE_PROBE_FIRST_FRAME=1, which makes them print the time
from process start to the first frame presented, the peak RSS at that moment and the graphics API
the window drew with, then quit. Four paths: offscreen and Xvfb with the software renderer asked
for, Xvfb with no renderer asked for (each program's own choice; Qt's default is OpenGL, which
under Xvfb is Mesa's llvmpipe), and Xvfb with OpenGL asked for (QSG_RHI_BACKEND=opengl, as a
user may). Runs alternate between the two programs (and alternate which goes first) and go round
the paths; the table shows medians, with the load average read at each round. On the software
paths each program also runs once under callgrind, for the instructions it executes: a figure
the machine's load hardly moves. KORVANE_BENCH_CPUS pins everything to the CPUs it lists.
`--startup-only` stops after these rows.

Start-up with a feed: the program once more, with --feed naming a local server that takes the
connection and never answers; its first frame against the program's own without a feed.

Idle: both programs run on every path at once with KORVANE_PROBE_FRAMES=1 (a line per frame, no
quit); from 1 s after the last of them has presented its first frame, the CPU time (run time of
all threads) and the frames presented are counted for 10 s.

In-process figures (a whole simulated download, one timer tick, one notification) come from the
korvane-bench executable, when it was built.

Real download: a file of KORVANE_BENCH_DOWNLOAD_MIB MiB (default 1024; sparse, in a temporary
directory) served by a local nginx on a free loopback port, fetched in turn by curl and by the
real program (korvane-bench's RealDownload: the App and its window, offscreen, Start clicked, a
feed with the file's size and SHA-256), DOWNLOAD_RUNS times each, alternating; the table shows
medians. Over a fast loopback that download is over within about a second, too soon to see the
figures' ticks: one more run of the program fetches a file of KORVANE_BENCH_LONG_DOWNLOAD_MIB MiB
(default 4096) for the gaps between them, and its memory counts too. A last run fetches the first
file over https from an nginx that offers HTTP/2 (with a throw-away authority): its memory growth
has a row of its own.
`bench.py BUILD_DIR --download-only` runs just this part.
"""

import hashlib
import json
import re
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = int(os.environ.get("KORVANE_BENCH_RUNS", "15"))
WARMUP = 2
IDLE_SETTLE_S = 1.0
IDLE_WINDOW_S = 10.0
START_TIMEOUT_S = 30.0
CLOCK_TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")
DOWNLOAD_MIB = int(os.environ.get("KORVANE_BENCH_DOWNLOAD_MIB", "1024"))
DOWNLOAD_RUNS = 3
LONG_DOWNLOAD_MIB = int(os.environ.get("KORVANE_BENCH_LONG_DOWNLOAD_MIB", "4096"))
# Libraries that only the download mode needs; the default start must map none of them.
DOWNLOAD_LIBRARIES = ("libsodium", "libcrypto", "libssl", "tls/libqopensslbackend")

# The paths a start takes: the platform plugin and the renderer. The first two ask both programs for
# the software scene graph; the last asks for nothing, so each takes the renderer it chooses itself
# (the floor Qt's default, OpenGL, on Mesa's llvmpipe under Xvfb), as a user's start does.
PLATFORMS = {
    "offscreen": {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"},
    "Xvfb": {"QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": "software"},
    "Xvfb, default renderer": {"QT_QPA_PLATFORM": "xcb"},
    # Where a user asks for OpenGL: both programs on Qt's OpenGL backend (llvmpipe here).
    "Xvfb, OpenGL asked for": {"QT_QPA_PLATFORM": "xcb", "QSG_RHI_BACKEND": "opengl"},
}
# The paths the program with a never-answering feed is started on as well.
FEED_PLATFORMS = ("offscreen", "Xvfb", "Xvfb, default renderer")
# The goals, as ratios to the floor on the same path. On the default path the floor draws with
# OpenGL, and the window must be drawn in half its time with half its memory.
FIRST_FRAME_GOALS = {"offscreen": 1.25, "Xvfb": 1.05, "Xvfb, default renderer": 0.5, "Xvfb, OpenGL asked for": None}
# The window with a feed comes as soon as the window without one: the feed is read in it.
FEED_FIRST_FRAME_GOAL = 1.1
CPU_GOALS = {"offscreen": 1.25, "Xvfb": 1.25, "Xvfb, default renderer": None, "Xvfb, OpenGL asked for": None}
RSS_GOALS = {"offscreen": 1.2, "Xvfb": 1.2, "Xvfb, default renderer": 0.5, "Xvfb, OpenGL asked for": None}
# Instructions to the first frame are counted (callgrind, one run each: the count hardly moves
# with the machine's load, unlike the times) on the software paths; llvmpipe under valgrind
# would take minutes. KORVANE_BENCH_INSTRUCTIONS=0 leaves them out.
INSTRUCTION_PLATFORMS = ("offscreen", "Xvfb")
# Qt's settings that choose a renderer: none comes from the caller's environment.
RENDERER_SETTINGS = ("QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND")


class Program:
    def __init__(self, name, path, args=(), exit_codes=(0,)):
        self.name = name
        self.path = path
        self.args = list(args)
        # The exit codes of a start that the probe ended after its first frame.
        self.exit_codes = exit_codes


def base_environment(platform):
    env = dict(os.environ)
    for key in [k for k in env if k.startswith("KORVANE_PROBE_") or k.startswith("QSG_") or k in RENDERER_SETTINGS]:
        del env[key]
    env.update(PLATFORMS[platform])
    env["LANG"] = "C.UTF-8"
    return env


def launch(program, env, stderr):
    """Starts `program`, stamping the launch time the probe measures from."""
    env = dict(env)
    env["KORVANE_PROBE_LAUNCH_NS"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
    # An absolute path, no close_fds and no cwd: Popen takes the posix_spawn (vfork) path.
    return subprocess.Popen([program.path, *program.args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=stderr, close_fds=False, text=True, bufsize=1)


def parse_probe_line(line):
    words = line.split()
    if len(words) < 2 or words[0] != "korvane-probe":
        return None, {}
    fields = dict(word.split("=", 1) for word in words[2:] if "=" in word)
    return words[1], fields


def fail(program, what, stderr_file):
    stderr_file.seek(0)
    sys.exit(f"bench: {program.name} {what}\n{stderr_file.read()}")


def first_frame(program, platform):
    """One start-up: milliseconds to the first frame, CPU milliseconds spent by then, peak RSS in KiB
    and the graphics API the window drew with."""
    with tempfile.TemporaryFile("w+") as stderr:
        process = launch(program, dict(base_environment(platform), KORVANE_PROBE_FIRST_FRAME="1"), stderr)
        try:
            output, _ = process.communicate(timeout=START_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            fail(program, f"did not present a frame within {START_TIMEOUT_S:.0f} s ({platform})", stderr)
        for line in output.splitlines():
            kind, fields = parse_probe_line(line)
            if kind == "first-frame":
                if process.returncode not in program.exit_codes:
                    fail(program, f"exited with {process.returncode} ({platform})", stderr)
                return float(fields["ms"]), float(fields["cpu_ms"]), int(fields["peak_rss_kib"]), fields["api"]
        fail(program, f"printed no first-frame line ({platform}); exit code {process.returncode}", stderr)


def silent_server():
    """A listening socket on the loopback interface that takes connections (through its backlog)
    and never answers: an update feed that hangs."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    return server


def startup_series(programs):
    """Start-ups on every path, in rounds: each round starts both programs on each path in turn, so
    that a change in the machine's load reaches all paths alike."""
    results = {platform: {program.name: {"ms": [], "cpu_ms": [], "peak_rss_kib": [], "api": set()}
                          for program in programs if program.name in ("ours", "floor") or platform in FEED_PLATFORMS}
               for platform in PLATFORMS}
    loads = []
    for run in range(WARMUP + RUNS):
        if run >= WARMUP:
            loads.append(load_average())
        for platform in PLATFORMS:
            order = programs if run % 2 == 0 else list(reversed(programs))
            for program in order:
                if program.name not in results[platform]:
                    continue
                ms, cpu_ms, rss, api = first_frame(program, platform)
                figures = results[platform][program.name]
                figures["api"].add(api)
                if run >= WARMUP:
                    figures["ms"].append(ms)
                    figures["cpu_ms"].append(cpu_ms)
                    figures["peak_rss_kib"].append(rss)
    for platform in results.values():
        for figures in platform.values():
            figures["api"] = sorted(figures["api"])
    results["load_average"] = loads
    return results


def instructions(program, platform):
    """Instructions the process executes from its start to its exit after the first frame (the
    teardown included, a few million), counted by callgrind; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    env = dict(base_environment(platform), KORVANE_PROBE_FIRST_FRAME="1")
    completed = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program.path,
                                *program.args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, timeout=600)
    # Under Xvfb without a session bus the process forks a short-lived child (libdbus autolaunching
    # one), which callgrind counts under its own pid: only the parent's count is taken.
    pid = None
    for line in completed.stderr.splitlines():
        match = re.match(r"==(\d+)== Command: ", line)
        if match:
            pid = match.group(1)
        match = re.match(r"==(\d+)== Collected : (\d+)", line)
        if match and match.group(1) == pid:
            return int(match.group(2))
    return None


def instruction_series(programs):
    if os.environ.get("KORVANE_BENCH_INSTRUCTIONS", "1") == "0":
        return {}
    return {platform: {program.name: instructions(program, platform) for program in programs}
            for platform in INSTRUCTION_PLATFORMS}


def cpu_ticks(pid):
    """utime + stime of /proc/PID/stat, in clock ticks (all threads, living and ended)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the file; fields[0] here is field 3.
    return int(fields[11]) + int(fields[12])


def cpu_ns(pid):
    """Nanoseconds on a CPU of the process's living threads (first field of each schedstat)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def idle(program, platform, result, all_started):
    """CPU time and frames over IDLE_WINDOW_S, from IDLE_SETTLE_S after the first frame of the last
    program to start (`all_started`, a barrier), so no window still starting up on the same X server
    stirs the others while they are measured."""
    env = dict(base_environment(platform), KORVANE_PROBE_FIRST_FRAME="1", KORVANE_PROBE_FRAMES="1")
    with tempfile.TemporaryFile("w+") as stderr:
        process = launch(program, env, stderr)
        frames = []  # (monotonic time the line arrived in s, the probe's ms since process start)
        first = threading.Event()

        def read():
            for line in process.stdout:
                kind, fields = parse_probe_line(line)
                if kind == "frame":
                    frames.append((time.monotonic(), float(fields["ms"])))
                elif kind == "first-frame":
                    first.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        if not first.wait(START_TIMEOUT_S):
            process.kill()
            all_started.abort()
            fail(program, f"did not present a frame ({platform}, idle run)", stderr)
        all_started.wait()
        time.sleep(IDLE_SETTLE_S)
        begin_ticks, begin_ns, begin_time = cpu_ticks(process.pid), cpu_ns(process.pid), time.monotonic()
        time.sleep(IDLE_WINDOW_S)
        end_ticks, end_ns, end_time = cpu_ticks(process.pid), cpu_ns(process.pid), time.monotonic()
        mapped = mapped_libraries(process.pid)
        alive = process.poll() is None
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=10)
        reader.join(timeout=5)
        if not alive:
            fail(program, f"exited during the idle run ({platform})", stderr)
        result[(program.name, platform)] = {
            "cpu_ms_ticks": (end_ticks - begin_ticks) * CLOCK_TICK_MS,
            "cpu_ms": (end_ns - begin_ns) / 1e6,
            "frames": sum(1 for t, _ in frames if begin_time <= t <= end_time),
            "startup_frames": sum(1 for t, _ in frames if t < begin_time),
            "last_startup_frame_ms": max((ms for t, ms in frames if t < begin_time), default=None),
            "network_module": any("libQt6Network" in path for path in mapped),
            "download_libraries": sorted({name for name in DOWNLOAD_LIBRARIES for path in mapped if name in path}),
        }


def mapped_libraries(pid):
    """The files of the shared objects mapped into the process."""
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}


def idle_all(programs):
    """All idle runs at once: idle processes do not compete, and this keeps the bench short."""
    result = {}
    all_started = threading.Barrier(len(programs) * len(PLATFORMS))
    threads = [threading.Thread(target=idle, args=(program, platform, result, all_started))
               for program in programs for platform in PLATFORMS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return result


def in_process(bench_path):
    """The korvane-bench figures, by name, or {} when it was not built."""
    if not os.path.exists(bench_path):
        return {}
    env = base_environment("offscreen")
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        completed = subprocess.run([bench_path, f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if completed.returncode != 0:
            sys.exit(f"bench: korvane-bench failed ({completed.returncode})\n{completed.stderr}")
        report = json.load(out)
    figures = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/(iterations:\d+|repeats:\d+|manual_time)", "", entry["name"]).removesuffix("_median")
        if entry.get("error_occurred"):
            print(f"  korvane-bench {name}: {entry.get('error_message')}", flush=True)
        else:
            figures[name] = entry
    return figures


# --- the real download ------------------------------------------------------------------------


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_certificates(directory):
    """A throw-away authority and a certificate it signed for 127.0.0.1; returns the authority's file."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=directory, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    with open(os.path.join(directory, "server.ext"), "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Bench CA")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.crt", "-days", "2", "-extfile", "server.ext")
    return os.path.join(directory, "ca.crt")


def start_nginx(directory, root, h2=False):
    """nginx on a free loopback port serving `root` (over https with HTTP/2 when `h2`, with the
    certificates test_certificates made in `directory`); returns (process, port)."""
    port = free_port()
    certificates = directory
    directory = os.path.join(directory, "h2" if h2 else "h1")
    os.makedirs(directory, exist_ok=True)
    listen = (f"listen 127.0.0.1:{port} ssl http2; ssl_certificate {certificates}/server.crt; "
              f"ssl_certificate_key {certificates}/server.key;") if h2 else f"listen 127.0.0.1:{port};"
    config = os.path.join(directory, "nginx.conf")
    with open(config, "w") as out:
        out.write(f"""daemon off; master_process off; worker_processes 1;
pid {directory}/nginx.pid; error_log {directory}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {directory}/t; proxy_temp_path {directory}/t; fastcgi_temp_path {directory}/t;
    uwsgi_temp_path {directory}/t; scgi_temp_path {directory}/t;
    default_type application/octet-stream;
    sendfile on;
    server {{ {listen} root {root}; }}
}}
""")
    process = subprocess.Popen(["nginx", "-p", directory, "-c", config, "-e", f"{directory}/error.log"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit(f"bench: nginx stopped ({process.returncode}); see {directory}/error.log")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    process.kill()
    sys.exit("bench: nginx did not answer within 10 s")


def curl_download(url, target):
    """curl's throughput in MiB/s, writing the file as the program does."""
    completed = subprocess.run(["curl", "--silent", "--show-error", "--fail", "--output", target,
                                "--write-out", "%{speed_download}", url],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if completed.returncode != 0:
        sys.exit(f"bench: curl failed ({completed.returncode}): {completed.stderr}")
    os.remove(target)
    return float(completed.stdout) / 1024 / 1024


# OpenSSL's capability mask that turns off the SHA extensions (CPUID leaf 7, EBX bit 29, in the
# mask's second word), so one run shows a CPU without them beside one with them.
SHA_MASK = ":~0x20000000"


def cpu_has_sha():
    with open("/proc/cpuinfo") as cpuinfo:
        return any(line.startswith("flags") and " sha_ni" in line for line in cpuinfo)


def cpu_model():
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def mask_environment(masked):
    env = dict(os.environ)
    env.pop("OPENSSL_ia32cap", None)
    if masked:
        env["OPENSSL_ia32cap"] = SHA_MASK
    return env


def hash_rate(bench_path, masked, benchmark="Sha256Rate"):
    """The program's own SHA-256 (libcrypto) in this process, MiB/s (median of 3); or another of
    korvane-bench's rates (SignatureRate: the signature check's libsodium SHA-512)."""
    env = dict(base_environment("offscreen"))
    env.pop("OPENSSL_ia32cap", None)
    if masked:
        env["OPENSSL_ia32cap"] = SHA_MASK
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        subprocess.run([bench_path, f"--benchmark_filter=^{benchmark}/", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        entries = [e for e in json.load(out)["benchmarks"] if e.get("run_type") == "iteration"]
    return statistics.median(e["mib_per_s"] for e in entries)


def openssl_sha256_rate(masked):
    """`openssl speed -evp sha256` over 256 KiB blocks, MiB/s."""
    speed = subprocess.run(["openssl", "speed", "-evp", "sha256", "-bytes", "262144", "-seconds", "2"],
                           env=mask_environment(masked), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True).stdout
    match = re.search(r"^sha256\s+([\d.]+)k", speed, re.M)
    return float(match.group(1)) * 1000 / 1024 / 1024 if match else None


def curl_sha256sum(url):
    """`curl URL | sha256sum`, the way a script fetches and checks a file: MiB/s over the whole."""
    started = time.monotonic()
    completed = subprocess.run(f"curl --silent --show-error --fail '{url}' | sha256sum", shell=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               executable="/bin/bash")
    elapsed = time.monotonic() - started
    if completed.returncode != 0:
        sys.exit(f"bench: curl | sha256sum failed: {completed.stderr}")
    return elapsed


def program_download(bench_path, feed, output, authority=None, masked=False, public_key=None):
    """korvane-bench's RealDownload counters."""
    env = dict(base_environment("offscreen"), KORVANE_BENCH_FEED=feed, KORVANE_BENCH_OUTPUT=output)
    if public_key:
        env["KORVANE_BENCH_PUBLIC_KEY"] = public_key
    env.pop("OPENSSL_ia32cap", None)
    if masked:
        env["OPENSSL_ia32cap"] = SHA_MASK
    if authority:
        env["KORVANE_BENCH_CA"] = authority
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        completed = subprocess.run([bench_path, "--benchmark_filter=^RealDownload/", f"--benchmark_out={out.name}",
                                    "--benchmark_out_format=json"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if completed.returncode != 0:
            sys.exit(f"bench: korvane-bench RealDownload failed ({completed.returncode})\n{completed.stderr}")
        entry = json.load(out)["benchmarks"][0]
    for name in os.listdir(output):
        os.remove(os.path.join(output, name))
    if entry.get("error_occurred"):
        sys.exit(f"bench: RealDownload: {entry.get('error_message')}")
    entry["load"] = load_average()
    return entry


def served_file(root, name, mib):
    """A sparse file of `mib` MiB of zeros in `root`; returns its size and SHA-256."""
    size = mib * 1024 * 1024
    with open(os.path.join(root, name), "wb") as out:
        out.truncate(size)
    digest = hashlib.sha256()
    zeros = bytes(8 * 1024 * 1024)
    for _ in range(size // len(zeros)):
        digest.update(zeros)
    digest.update(bytes(size % len(zeros)))
    return size, digest.hexdigest()


def real_download(build):
    """curl and the program fetching the same file from a local nginx, alternating; then the
    program alone fetching a longer one."""
    bench_path = os.path.join(build, "tests/bench/korvane-bench")
    for tool in ("nginx", "curl"):
        if not shutil.which(tool):
            sys.exit(f"bench: {tool} is missing (scripts/install-deps.sh)")
    if not os.path.exists(bench_path):
        sys.exit(f"bench: {bench_path} is missing; build the release preset first")
    with tempfile.TemporaryDirectory(prefix="korvane-bench-") as directory:
        root, output = os.path.join(directory, "www"), os.path.join(directory, "out")
        os.makedirs(root)
        os.makedirs(output)
        nginx, port = start_nginx(directory, root)
        authority = test_certificates(directory)
        h2_nginx, h2_port = start_nginx(directory, root, h2=True)
        try:
            feeds = {}
            for name, mib in (("update.bin", DOWNLOAD_MIB), ("long.bin", LONG_DOWNLOAD_MIB)):
                size, sha256 = served_file(root, name, mib)
                feeds[name] = os.path.join(directory, name + ".json")
                with open(feeds[name], "w") as out:
                    json.dump({"version": "12.0.1", "url": f"http://127.0.0.1:{port}/{name}", "size": size,
                               "sha256": sha256}, out)
                if name == "update.bin":
                    feeds["h2"] = os.path.join(directory, "h2.json")
                    with open(feeds["h2"], "w") as out:
                        json.dump({"version": "12.0.1", "url": f"https://127.0.0.1:{h2_port}/{name}", "size": size,
                                   "sha256": sha256}, out)
            url = f"http://127.0.0.1:{port}/update.bin"
            size = DOWNLOAD_MIB * 1024 * 1024
            # The same file in a feed a publisher signed (korvane-feed, a key of the run's own).
            signer = os.path.join(build, "src/feed/korvane-feed")
            key_file = os.path.join(directory, "publisher.key")
            public_key = subprocess.run([signer, "keygen", "--key", key_file], check=True, stdout=subprocess.PIPE,
                                        text=True).stdout.strip()
            feeds["signed"] = os.path.join(directory, "signed.json")
            subprocess.run([signer, "sign", "--key", key_file, "--version", "12.0.1", "--url", url,
                            "-o", feeds["signed"], os.path.join(root, "update.bin")], check=True,
                           stdout=subprocess.DEVNULL)
            # With the CPU's SHA instructions, then (where it has them) with them masked off.
            modes = {}
            for masked in ([False, True] if cpu_has_sha() else [False]):
                loads = [load_average()]
                sha_openssl = openssl_sha256_rate(masked)
                sha, curl, piped, ours = [], [], [], []
                for run in range(DOWNLOAD_RUNS):
                    # The CPU's pace drifts by a tenth within seconds on a shared machine: the hash's
                    # rate is taken just before and just after each download of ours, and each
                    # download is held against its own.
                    def ours_beside_the_hash():
                        before = hash_rate(bench_path, masked)
                        ours.append(program_download(bench_path, feeds["update.bin"], output, masked=masked))
                        sha.append((before + hash_rate(bench_path, masked)) / 2)
                    if run % 2 == 0:
                        curl.append(curl_download(url, os.path.join(output, "curl.bin")))
                        piped.append(size / 1024 / 1024 / curl_sha256sum(url))
                        ours_beside_the_hash()
                    else:
                        ours_beside_the_hash()
                        piped.append(size / 1024 / 1024 / curl_sha256sum(url))
                        curl.append(curl_download(url, os.path.join(output, "curl.bin")))
                    loads.append(load_average())
                long = None if masked else program_download(bench_path, feeds["long.bin"], output)
                h2 = program_download(bench_path, feeds["h2"], output, authority, masked=masked)
                signature = hash_rate(bench_path, masked, "SignatureRate")
                signed = program_download(bench_path, feeds["signed"], output, masked=masked, public_key=public_key)
                loads.append(load_average())
                modes["masked" if masked else "native"] = {
                    "sha_mib_per_s": sha, "openssl_mib_per_s": sha_openssl, "curl_mib_per_s": curl,
                    "curl_sha256sum_mib_per_s": piped, "ours": ours, "long": long, "h2": h2, "loads": loads,
                    "signature_mib_per_s": signature, "signed": signed}
        finally:
            for server in (nginx, h2_nginx):
                server.terminate()
                server.wait(timeout=10)
    return {"mib": DOWNLOAD_MIB, "long_mib": LONG_DOWNLOAD_MIB, "cpu": cpu_model(), "sha_ni": cpu_has_sha(),
            "modes": modes}


def add_download_rows(rows, download):
    mib = download["mib"]
    rows.append([f"CPU: {download['cpu']}, SHA extensions (sha_ni): {'yes' if download['sha_ni'] else 'no'}",
                 "—", "—", "—", "report", "—"])
    for mode, figures in download["modes"].items():
        ours = figures["ours"]
        runs = len(ours)
        loads = figures["loads"]
        label = ("SHA instructions" if mode == "native"
                 else f"SHA instructions masked (OPENSSL_ia32cap={SHA_MASK})")
        load = f"load {min(loads):.1f}–{max(loads):.1f}"
        rows.append([f"**{label}** ({load})", "", "", "", "", ""])
        sha = statistics.median(figures["sha_mib_per_s"])
        rows.append([f"  SHA-256 rate, the program's libcrypto around each download (MiB/s, median of {runs}; "
                     f"smallest–largest {fmt(min(figures['sha_mib_per_s']))}–{fmt(max(figures['sha_mib_per_s']))}; "
                     f"openssl speed {fmt(figures['openssl_mib_per_s'])})", fmt(sha), "—", "—", "report", "—"])
        speed = statistics.median(entry["mib_per_s"] for entry in ours)
        curl = statistics.median(figures["curl_mib_per_s"])
        piped = statistics.median(figures["curl_sha256sum_mib_per_s"])
        bound = min(curl, sha)
        # Each run against the slower of its own curl and the hash's rate around it.
        ratio = statistics.median(entry["mib_per_s"] / min(c, h)
                                  for entry, c, h in zip(ours, figures["curl_mib_per_s"], figures["sha_mib_per_s"]))
        rows.append([f"  {mib} MiB from a local nginx (MiB/s, median of {runs}) vs the slower of curl into the "
                     f"same directory ({fmt(curl)}) and the SHA-256 rate (ratio: the median of the runs' own)",
                     fmt(speed), fmt(bound), f"{ratio:.2f}", "≥ 0.95", "yes" if ratio >= 0.95 else "NO"])
        rows.append([f"  … vs `curl | sha256sum` (MiB/s, median of {runs})", fmt(speed), fmt(piped),
                     f"{speed / piped:.2f}", "≥ 1.0", "yes" if speed >= piped else "NO"])
        # The same download against its own hash thread's pace while it hashed: how much of the
        # download's time the hash was at work, which the machine's drifting pace does not move.
        busy = statistics.median(entry["mib_per_s"] / entry["hash_mib_per_s"] for entry in ours
                                 if entry["hash_mib_per_s"] > 0)
        rows.append(["  … vs the hash stage's own rate while busy in the same download (median of the runs' ratios)",
                     "—", "—", f"{busy:.2f}", "report", "—"])
        stage = lambda key: fmt(statistics.median(entry[key] for entry in ours))
        rows.append(["  … each stage's own rate while busy: write / read back / hash (MiB/s)",
                     f"{stage('write_mib_per_s')} / {stage('read_back_mib_per_s')} / {stage('hash_mib_per_s')}",
                     "—", "—", "report", "—"])
        share = max(100 * entry["window_cpu_ms"] / entry["real_time"] for entry in ours)
        window = statistics.median(entry["window_cpu_ms"] for entry in ours)
        rows.append(["  … window thread's CPU over the download (ms, median; largest share of the download's time)",
                     f"{fmt(window, 0)} ({fmt(share)} %)", "—", "—", "≤ 10 %", "yes" if share <= 10 else "NO"])
        cpu = statistics.median(entry["cpu_ms"] / 1000 for entry in ours)
        rows.append(["  … CPU time of the whole program over the download (s, median)", fmt(cpu, 2), "—", "—",
                     "report", "—"])
        timed = [entry for entry in ours + ([figures["long"]] if figures["long"] else []) if entry["updates"] > 2]
        if timed:
            smallest = min(entry["smallest_gap_ms"] for entry in timed)
            largest = max(entry["largest_gap_ms"] for entry in timed)
            ticks = sum(int(entry["updates"]) for entry in timed)
            where = f"{len(timed)} runs" + (f", one of {download['long_mib']} MiB" if figures["long"] else "")
            rows.append([f"  … gaps between the figures' updates ({ticks} updates over {where}), smallest–largest (ms)",
                         f"{fmt(smallest, 0)}–{fmt(largest, 0)}", "—", "—", "1000 ± 50",
                         "yes" if smallest >= 950 and largest <= 1050 else "NO"])
        clicks = [entry for entry in ours if entry["clicks"] > 0]
        if clicks:
            worst = max(entry["click_max_ms"] for entry in clicks)
            median = statistics.median(entry["click_median_ms"] for entry in clicks)
            count = sum(int(entry["clicks"]) for entry in clicks)
            worst_cpu = max(entry["click_cpu_max_ms"] for entry in clicks)
            rows.append([f"  … a click during the download, queued to answered ({count} clicks): median / largest (ms)",
                         f"{fmt(median, 2)} / {fmt(worst, 1)}", "—", "—", "≤ 16.7 (a frame)",
                         "yes" if worst <= 16.7 else "NO"])
            rows.append(["  … the window thread's own CPU time within that wait, largest (ms; what load does not stretch)",
                         fmt(worst_cpu, 2), "—", "—", "≤ 16.7", "yes" if worst_cpu <= 16.7 else "NO"])
        growth = max(entry["rss_growth_kib"] for entry in ours + ([figures["long"]] if figures["long"] else [])) / 1024
        rows.append([f"  … resident memory growth over HTTP/1.1, largest of the runs"
                     + (f" and of {download['long_mib']} MiB" if figures["long"] else "") + " (MiB)",
                     fmt(growth), "—", "—", "< 20", "yes" if growth < 20 else "NO"])
        h2 = figures["h2"]
        h2_growth = h2["rss_growth_kib"] / 1024
        rows.append([f"  … from a server that offers HTTP/2, over https: resident memory growth (MiB; at "
                     f"{fmt(h2['mib_per_s'])} MiB/s)", fmt(h2_growth), "—", "—", "< 20",
                     "yes" if h2_growth < 20 else "NO"])
        # A publisher's signature adds libsodium's SHA-512 of the file, on a thread of its own:
        # the slower of the two hashes (and curl) bounds the download, not their sum.
        signed, signature = figures["signed"], figures["signature_mib_per_s"]
        signed_bound = min(curl, sha, signature)
        rows.append([f"  … with a publisher's signature, one run (MiB/s) vs the slowest of curl, the SHA-256 and "
                     f"the signature's SHA-512 ({fmt(signature)} MiB/s, libsodium; while busy in the download: "
                     f"hash {fmt(signed['hash_mib_per_s'])}, signature {fmt(signed['sign_mib_per_s'])})",
                     fmt(signed["mib_per_s"]), fmt(signed_bound), f"{signed['mib_per_s'] / signed_bound:.2f}", "report",
                     "—"])


# --- the table -------------------------------------------------------------------------------


def fmt(value, digits=1):
    if value is None:
        return "—"
    if isinstance(value, int) or float(value).is_integer() and digits == 0:
        return f"{int(value)}"
    return f"{value:.{digits}f}"


def ratio_row(rows, figure, ours, floor, limit, digits=1):
    """A row of ours against the floor; with no `limit`, the ratio is reported, not judged."""
    ratio = ours / floor if floor else None
    if limit is None:
        rows.append([figure, fmt(ours, digits), fmt(floor, digits), f"{ratio:.2f}" if ratio else "—", "report", "—"])
        return
    met = "yes" if ratio is not None and ratio <= limit else "NO"
    rows.append([figure, fmt(ours, digits), fmt(floor, digits), f"{ratio:.2f}" if ratio else "—",
                 f"≤ {limit:g} × floor", met])


def zero_row(rows, figure, ours, floor, unit_digits=0):
    met = "yes" if ours == 0 else "NO"
    rows.append([figure, fmt(ours, unit_digits), fmt(floor, unit_digits), "—", "0", met])


def print_table(rows):
    header = ["figure", "ours", "floor", "ratio", "goal", "met?"]
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))


def startup_rows(startup, counted):
    """The start-up rows: renderer, first frame, CPU time, instructions and peak RSS on each path."""
    rows = []
    for platform in PLATFORMS:
        rows.append([f"renderer, {platform}", "/".join(startup[platform]["ours"]["api"]),
                     "/".join(startup[platform]["floor"]["api"]), "—", "report", "—"])
    for platform in PLATFORMS:
        med = {name: statistics.median(values["ms"]) for name, values in startup[platform].items()}
        ratio_row(rows, f"first frame, {platform} (ms)", med["ours"], med["floor"], FIRST_FRAME_GOALS[platform])
        spread = {name: quartiles(values["ms"]) for name, values in startup[platform].items()}
        rows.append([f"  … the middle half of the runs, {platform} (ms)", spread["ours"], spread["floor"], "—", "report",
                     "—"])
    for platform in FEED_PLATFORMS:
        med = {name: statistics.median(values["ms"]) for name, values in startup[platform].items()}
        ratio_row(rows, f"  with a feed that never answers, {platform} (ms; floor column: without)",
                  med["ours, feed"], med["ours"], FEED_FIRST_FRAME_GOAL)
    for platform in PLATFORMS:
        med = {name: statistics.median(values["cpu_ms"]) for name, values in startup[platform].items()}
        ratio_row(rows, f"  CPU time to first frame, {platform} (ms)", med["ours"], med["floor"], CPU_GOALS[platform])
    for platform, figures in counted.items():
        if figures.get("ours") and figures.get("floor"):
            ratio_row(rows, f"  instructions to exit after the first frame, {platform} (M; callgrind)",
                      figures["ours"] / 1e6, figures["floor"] / 1e6, None)
    for platform in PLATFORMS:
        med = {name: statistics.median(values["peak_rss_kib"]) / 1024 for name, values in startup[platform].items()}
        ratio_row(rows, f"peak RSS at first frame, {platform} (MiB)", med["ours"], med["floor"], RSS_GOALS[platform])
    return rows


def quartiles(values):
    """The first and third quartiles, as "q1–q3"."""
    if len(values) < 4:
        return "—"
    q1, _, q3 = statistics.quantiles(values, n=4)
    return f"{q1:.0f}–{q3:.0f}"


def startup_note(loads, cpus):
    return (f"Start-up: medians of {RUNS} alternating runs; load average (1 min) during them: median "
            f"{statistics.median(loads):.1f}, {min(loads):.1f}–{max(loads):.1f}; "
            f"{len(os.sched_getaffinity(0))} CPUs" + (f" (pinned: {cpus})" if cpus else "") + ".")


def pin_to_cpus():
    """KORVANE_BENCH_CPUS (a taskset list such as 4-7 or 2,3) pins the bench and every program it
    starts to those CPUs; returns the list, or None."""
    cpus = os.environ.get("KORVANE_BENCH_CPUS", "").strip()
    if not cpus:
        return None
    chosen = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    os.sched_setaffinity(0, chosen)
    return cpus


def load_average():
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    ours = Program("ours", os.path.join(build, "src/client/korvane-client"))
    floor = Program("floor", os.path.join(build, "tests/bench/floor/korvane-floor"))
    programs = [ours, floor]
    for program in programs:
        if not os.access(program.path, os.X_OK):
            sys.exit(f"bench: {program.path} is missing; build the release preset first")
    if "--download-only" in sys.argv[2:]:
        print(f"Real download: {DOWNLOAD_MIB} MiB from a local nginx, curl and the program in turn…", flush=True)
        download = real_download(build)
        with open(os.path.join(build, "bench-download.json"), "w") as out:
            json.dump(download, out, indent=1)
        rows = []
        add_download_rows(rows, download)
        print()
        print_table(rows)
        return
    if not os.environ.get("DISPLAY"):
        sys.exit("bench: no DISPLAY; run me through run-bench.sh (xvfb-run)")
    startup_only = "--startup-only" in sys.argv[2:]
    cpus = pin_to_cpus()

    load_before = load_average()
    # The program with a feed whose server never answers: its window must come as soon as without one.
    hanging_feed = silent_server()
    feed_output = tempfile.mkdtemp(prefix="korvane-bench-feed-")
    feed = Program("ours, feed", ours.path,
                   ["--feed", f"http://127.0.0.1:{hanging_feed.getsockname()[1]}/feed.json", "--output", feed_output],
                   exit_codes=(0, 4))
    print(f"Start-up: {RUNS} runs of each program per platform (after {WARMUP} warm-up runs), alternating…",
          flush=True)
    startup = startup_series(programs + [feed])
    hanging_feed.close()
    shutil.rmtree(feed_output, ignore_errors=True)
    startup_loads = startup.pop("load_average")
    print("Instructions to the first frame (callgrind, one run each)…", flush=True)
    counted = instruction_series(programs)
    if startup_only:
        rows = startup_rows(startup, counted)
        print()
        print_table(rows)
        print()
        print(startup_note(startup_loads, cpus))
        with open(os.path.join(build, "bench-startup.json"), "w") as out:
            json.dump({"load_average": startup_loads, "cpus": cpus, "startup": startup, "instructions": counted}, out,
                      indent=1)
        return
    print(f"Idle: {IDLE_WINDOW_S:.0f} s from {IDLE_SETTLE_S:.0f} s after the last first frame…", flush=True)
    idle_result = idle_all(programs)
    print("In-process benchmarks (korvane-bench)…", flush=True)
    benches = in_process(os.path.join(build, "tests/bench/korvane-bench"))
    print(f"Real download: {DOWNLOAD_MIB} MiB from a local nginx, curl and the program in turn…", flush=True)
    download = real_download(build)

    load_after = load_average()
    raw = {"load_average": [load_before, load_after], "startup_load_average": startup_loads, "cpus": cpus,
           "startup": startup, "instructions": counted,
           "idle": {f"{k[0]} {k[1]}": v for k, v in idle_result.items()}, "in_process": benches,
           "download": download}
    with open(os.path.join(build, "bench-results.json"), "w") as out:
        json.dump(raw, out, indent=1)

    rows = startup_rows(startup, counted)
    for platform in PLATFORMS:
        ours_idle, floor_idle = idle_result[("ours", platform)], idle_result[("floor", platform)]
        rows.append([f"frames drawn in start-up, {platform} (last at ms; one run)",
                     f"{ours_idle['startup_frames']} ({fmt(ours_idle['last_startup_frame_ms'], 0)})",
                     f"{floor_idle['startup_frames']} ({fmt(floor_idle['last_startup_frame_ms'], 0)})",
                     "—", "report", "—"])
    for platform in PLATFORMS:
        zero_row(rows, f"CPU while idle 10 s, {platform} (ms)",
                 idle_result[("ours", platform)]["cpu_ms"], idle_result[("floor", platform)]["cpu_ms"], 3)
    for platform in PLATFORMS:
        zero_row(rows, f"frames drawn while idle 10 s, {platform}",
                 idle_result[("ours", platform)]["frames"], idle_result[("floor", platform)]["frames"])
    ours_idle, floor_idle = idle_result[("ours", "offscreen")], idle_result[("floor", "offscreen")]
    rows.append(["libQt6Network mapped at idle (Qt Quick itself links it)",
                 "yes" if ours_idle["network_module"] else "no", "yes" if floor_idle["network_module"] else "no",
                 "—", "report", "—"])
    loaded = ours_idle["download_libraries"]
    rows.append([f"download-mode libraries mapped at idle ({', '.join(DOWNLOAD_LIBRARIES)})",
                 ", ".join(loaded) or "none", ", ".join(floor_idle["download_libraries"]) or "none", "—", "none",
                 "yes" if not loaded else "NO"])
    add_in_process_rows(rows, benches)
    add_download_rows(rows, download)

    print()
    print_table(rows)
    print()
    print(startup_note(startup_loads, cpus))
    print(f"Idle CPU: all threads' run time (/proc/PID/task/*/schedstat) over {IDLE_WINDOW_S:g} s. "
          f"Load average (1 min) before/after the whole bench: {load_before} / {load_after}. "
          f"Raw figures: {os.path.relpath(os.path.join(build, 'bench-results.json'))}")


def microseconds(entry):
    return entry["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[entry["time_unit"]]


def add_in_process_rows(rows, benches):
    """Rows from korvane-bench; its benchmarks report their figures as counters."""
    download = benches.get("WholeDownload")
    if download:
        rows.append(["CPU over a whole simulated download (median of 3), Start to settled (ms)",
                     fmt(download["cpu_ms"]),
                     "—", "—", "report", "—"])
        rows.append(["  … share of one core over its wall time (%)",
                     fmt(100 * download["cpu_ms"] / download["wall_ms"], 2), "—", "—", "report", "—"])
        rows.append(["  … frames drawn", fmt(download["frames"], 0), "—", "—", "report", "—"])
    tick = benches.get("DownloadTick")
    if tick:
        rows.append(["one timer tick, all bindings attached (µs)", fmt(microseconds(tick), 1),
                     "—", "—", "report", "—"])
        rows.append(["one timer tick: heap allocations", fmt(tick["allocations"], 1), "—", "—", "report", "—"])
    soak = benches.get("Soak")
    if soak:
        marks = (0, 1000, int(soak["cycles"]))
        for figure, counter, digits in (("peak RSS", "peak_rss_mib", 1), ("live QObjects", "qobjects", 0)):
            values = [soak.get(f"{counter}_{mark}") for mark in marks]
            # As korvane-bench judges it: under one QObject more per 100 cycles, at most 2 MiB more.
            flat = (values[2] - values[1] < max(1, (marks[2] - 1000) // 100) if counter == "qobjects"
                    else values[2] <= values[1] + 2)
            rows.append([f"{figure} after 0 / 1,000 / {marks[2]:,} download cycles" + (" (MiB)" if digits else ""),
                         " / ".join(fmt(value, digits) for value in values), "—", "—", "flat from 1,000",
                         "yes" if flat else "NO"])
    for arg, setter in (("0", "Speed"), ("1", "BytesReceived")):
        notify = benches.get(f"StatisticsNotify/bytes:{arg}")
        if notify:
            allocations = notify["allocations"]
            rows.append([f"one notification ({setter} setter + listeners): allocations", fmt(allocations, 2),
                         "—", "—", "0", "yes" if allocations == 0 else "NO"])


if __name__ == "__main__":
    main()
