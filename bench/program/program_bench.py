"""The whole program against desktop clocks on a virtual X screen with a compositing manager (run under
xvfb-run by scripts/bench): time from exec to the first frame and to a mapped window, idle CPU over a
minute at the default tick, and memory (PSS) after ten seconds. Peers that are not installed are
skipped with a note. Prints one line per figure:
  startup-ms first_frame <ms>            <peer>-ratio startup <ours/peer>
  idle-cpu xvfb_60s <% of a core>        <peer>-ratio idle_cpu <ours/peer>
  rss-mb idle_10s <MB>                   <peer>-ratio rss <ours/peer>

usage: program_bench.py <dialora> [idle seconds]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def mapped_window(pid, name=None):
    """Whether the process shows a window: by its _NET_WM_PID, or, for programs that do not set it
    (oclock), by its class name."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    for how in ("--class", "--classname"):
        if not out and name:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", how, name],
                                 capture_output=True, text=True).stdout.split()
    return bool(out)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def pss_mb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def start(argv, env):
    t0 = time.monotonic_ns()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return p, t0


def time_to_window(p, t0, name=None, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if mapped_window(p.pid, name):
            return (time.monotonic_ns() - t0) / 1e6
        time.sleep(0.005)
    return None


def stop(p):
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()


def measure(argv, env, idle_seconds):
    """(ms to a mapped window, % of a core idle, PSS MB after 10 s), or None when it did not start."""
    p, t0 = start(argv, env)
    try:
        ms = time_to_window(p, t0, os.path.basename(argv[0]))
        if ms is None:
            return None
        time.sleep(10)
        pss = pss_mb(p.pid)
        hz = os.sysconf("SC_CLK_TCK")
        c0, w0 = cpu_ticks(p.pid), time.monotonic()
        time.sleep(idle_seconds)
        cpu = 100.0 * (cpu_ticks(p.pid) - c0) / hz / (time.monotonic() - w0)
        return ms, cpu, pss
    finally:
        stop(p)


def main():
    program = sys.argv[1]
    idle = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    home = tempfile.mkdtemp(prefix="dialora-bench-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"))
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "run")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    comp = subprocess.Popen(["xcompmgr"])
    time.sleep(0.5)
    try:
        # First frame: the program reports the moment its first frame went out.
        firsts = []
        for _ in range(5):
            shutil.rmtree(env["XDG_CONFIG_HOME"], ignore_errors=True)
            p, t0 = start([program], dict(env, DIALORA_REPORT_FIRST_FRAME="1"))
            line = ""
            end = time.time() + 30
            while time.time() < end and "first-frame" not in line:
                line = p.stderr.readline()
                if not line and p.poll() is not None:
                    break
            if "first-frame" in line:
                firsts.append((int(line.split()[-1]) - t0) / 1e6)
            stop(p)
        if firsts:
            print("startup-ms first_frame %.1f" % sorted(firsts)[len(firsts) // 2], flush=True)

        ours = measure([program], env, idle)
        if ours is None:
            print("bench: the clock did not start")
            return 1
        print("startup-ms mapped_window %.1f" % ours[0])
        print("idle-cpu xvfb_%ds %.3f" % (idle, ours[1]))
        print("rss-mb idle_10s %.1f" % ours[2], flush=True)
        # conky in a window of its own with a translucent background, showing the time each second.
        conky_config = os.path.join(home, "conky.conf")
        with open(conky_config, "w") as f:
            f.write("conky.config = { own_window = true, own_window_type = 'normal', own_window_class = 'conky',\n"
                    "  own_window_argb_visual = true, own_window_argb_value = 160, out_to_x = true,\n"
                    "  double_buffer = true, update_interval = 1, alignment = 'top_left', gap_x = 400,\n"
                    "  gap_y = 100, font = 'DejaVu Sans:size=36' }\nconky.text = [[${time %H:%M:%S}]]\n")
        peers = [("xclock", ["xclock", "-update", "1"]), ("oclock", ["oclock"]),
                 ("gnome-clocks", ["gnome-clocks"]), ("conky", ["conky", "-q", "-c", conky_config])]
        for name, argv in peers:
            if shutil.which(argv[0]) is None:
                print("bench: %s is not installed: no %s figures" % (argv[0], name))
                continue
            theirs = measure(argv, env, idle)
            if theirs is None:
                print("bench: %s showed no window" % name)
                continue
            print("%s-ratio startup %.3f" % (name, ours[0] / theirs[0]))
            print("%s-ratio idle_cpu %s" % (name, "%.3f" % (ours[1] / theirs[1]) if theirs[1] > 0 else "inf (peer 0)"))
            print("%s-ratio rss %.3f" % (name, ours[2] / theirs[2] if theirs[2] > 0 else 0), flush=True)
            print("  (%s: %.1f ms to a window, %.3f %% of a core, %.1f MB)" % (name, theirs[0], theirs[1], theirs[2]))
    finally:
        comp.terminate()
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
