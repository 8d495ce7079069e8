"""The real program on a virtual X screen (run under xvfb-run): a compositing manager and a tray host,
the clock at 10:08:37 through libfaketime, a fresh settings folder. Waits for the clock's window, takes
screenshots (kept in the output folder for a person to look at), checks that the clock is drawn where
its window stands, opens the menu from the tray and from the clock, starts a second copy (which must
end at once, showing nothing) and a copy under another name (which runs beside it), ends the clock with
SIGTERM and finds the saved settings.

usage: program_xvfb_test.py <dialora> <output folder>
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd_png  # noqa: E402

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def windows_of(pid):
    """The viewable windows of a process with their geometry: [(id, x, y, w, h)]."""
    out = []
    for w in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        info = run("xwininfo", "-id", w)
        val = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
                if line.startswith(key + ":"):
                    val[key] = line.split(":", 1)[1].strip()
        if val.get("Map State") == "IsViewable":
            out.append((w, int(val["Absolute upper-left X"]), int(val["Absolute upper-left Y"]),
                        int(val["Width"]), int(val["Height"])))
    return out


def top_level_count():
    """The mapped children of the root (menus are override-redirect windows of their own)."""
    tree = run("xwininfo", "-root", "-children")
    n = 0
    for line in tree.splitlines():
        if line.strip().startswith("0x"):
            wid = line.strip().split()[0]
            if "IsViewable" in run("xwininfo", "-id", wid):
                n += 1
    return n


def screenshot(folder, name):
    width, height, rows = xwd_png.grab_root()
    xwd_png.write_png(os.path.join(folder, name + ".png"), width, height, rows)
    return rows


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        r = predicate()
        if r:
            return r
        time.sleep(0.1)
    return predicate()


def main():
    program, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    home = tempfile.mkdtemp(prefix="dialora-xvfb-")
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
    env["XDG_RUNTIME_DIR"] = runtime
    # The program's own time of day is fixed; the sanitizers must accept libfaketime loaded first.
    faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
    if os.path.exists(faketime):
        env["LD_PRELOAD"] = faketime
        env["FAKETIME"] = "@2026-12-18 10:08:37"
        env["DONT_FAKE_MONOTONIC"] = "1"  # the tick measures real intervals
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0"
    else:
        print("note: libfaketime is missing; the clock shows the real time")

    helpers = [subprocess.Popen(["xcompmgr"])]
    if shutil.which("trayer"):
        helpers.append(subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                         "pixel", "--width", "120", "--height", "24", "--SetDockType", "true"]))
    time.sleep(0.5)
    before = screenshot(output, "program_empty")
    clock = subprocess.Popen([program], env=env)
    try:
        wins = wait_for(lambda: [w for w in windows_of(clock.pid) if w[3] == 309 and w[4] == 309], 20)
        check(bool(wins), "the clock's 309 x 309 window is shown")
        if not wins:
            return
        _, x, y, w, h = wins[0]
        time.sleep(1.5)
        rows = screenshot(output, "program_clock")
        # The clock drawn where its window stands: inside, most pixels differ from the empty screen;
        # outside, just beyond its right edge, the screen is as it was.
        def changed(px, py):
            return rows[py][3 * px:3 * px + 3] != before[py][3 * px:3 * px + 3]
        inside = sum(changed(x + i, y + j) for i in range(60, 250, 10) for j in range(60, 250, 10))
        outside = sum(changed(x + w + 5 + i, y + j) for i in range(0, 40, 5) for j in range(60, 250, 10))
        check(inside > 0.8 * 19 * 19, "the clock is drawn inside its window (%d of 361 points)" % inside)
        # Most of the dial is its light face.
        light = sum(min(rows[y + j][3 * (x + i):3 * (x + i) + 3]) > 200
                    for i in range(60, 250, 10) for j in range(60, 250, 10))
        check(light > 361 // 2, "the dial's light face fills the window's middle (%d of 361 points)" % light)
        check(outside == 0, "nothing is drawn beside the window (%d points)" % outside)
        # The window's own pixels (its RGBA picture before the desktop blends it): clear in the
        # corners beyond the round dial, opaque in the middle.
        dump = subprocess.run(["xwd", "-id", wins[0][0], "-silent"], capture_output=True).stdout
        points = ((3, 3), (w - 4, 3), (3, h - 4), (w - 4, h - 4))
        corners = [xwd_png.alpha_at(dump, cx, cy) for cx, cy in points]
        check(corners == [0, 0, 0, 0] and xwd_png.alpha_at(dump, w // 2, h // 2 + 40) == 255,
              "the window is clear in its corners and opaque on the dial (corner alphas %s)" % corners)
        # Blended over the desktop: alpha 0 there leaves the root exactly as it was (no rounding in
        # "over" with nothing on top), and that root is not black, so a corner pasted in unblended fails.
        shown = [rows[y + cy][3 * (x + cx):3 * (x + cx) + 3] for cx, cy in points]
        empty = [before[y + cy][3 * (x + cx):3 * (x + cx) + 3] for cx, cy in points]
        check(shown == empty and all(max(p) > 0 for p in empty),
              "the desktop shows through the corners (%s, empty screen %s)" %
              ([p.hex() for p in shown], [p.hex() for p in empty]))
        tray = [v for v in windows_of(clock.pid) if v[3] < 64 and v[4] < 64]
        check(bool(tray), "the tray icon is shown")

        # A second start of the same program ends at once and shows nothing.
        t0 = time.time()
        second = subprocess.run([program], env=env, timeout=20)
        check(second.returncode == 0 and time.time() - t0 < 10, "a second start ends at once")
        # A copy under another name runs beside the first.
        other_path = os.path.join(home, "dialora-other")
        shutil.copy(program, other_path)
        other = subprocess.Popen([other_path], env=env)
        other_wins = wait_for(lambda: [v for v in windows_of(other.pid) if v[3] == 309], 20)
        check(bool(other_wins), "a copy under another name runs beside it")
        other.send_signal(signal.SIGTERM)
        other.wait(20)

        # The menu from the tray icon, then from the clock.
        count = top_level_count()
        if tray:
            _, tx, ty, tw, th = tray[0]
            run("xdotool", "mousemove", str(tx + tw // 2), str(ty + th // 2), "click", "3")
            opened = wait_for(lambda: top_level_count() > count, 5)
            time.sleep(0.5)
            screenshot(output, "program_tray_menu")
            check(opened, "a right click on the tray icon opens the menu")
            run("xdotool", "key", "Escape")
            wait_for(lambda: top_level_count() <= count, 5)
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2 + 40), "click", "3")
        opened = wait_for(lambda: top_level_count() > count, 5)
        time.sleep(0.5)
        screenshot(output, "program_clock_menu")
        check(opened, "a right click on the clock opens the menu")
        run("xdotool", "key", "Escape")
        time.sleep(0.5)

        # The dialogs the menu opens, each a window of the clock's own beside it: the menu is walked
        # with the keys (Down from the top, Up from "Exit" at the bottom), the dialog's picture is kept
        # and Esc closes it again.
        def others():
            return [v for v in windows_of(clock.pid) if not (v[3] == 309 and v[4] == 309) and v[3] >= 64]

        def open_from_menu(keys, name, size, what):
            run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2 + 40), "click", "3")
            wait_for(lambda: top_level_count() > count, 5)
            time.sleep(0.3)
            for k in keys:
                run("xdotool", "key", k)
                time.sleep(0.1)
            run("xdotool", "key", "Return")
            shown = wait_for(others, 10)
            time.sleep(1.5)
            screenshot(output, name)
            check(bool(shown), "%s opens its window" % what)
            if shown:
                _, dx, dy, dw, dh = shown[0]
                check(abs(dw - size[0]) <= 40 and abs(dh - size[1]) <= 40,
                      "%s is about %d x %d (%d x %d)" % (what, size[0], size[1], dw, dh))
                # Beside the clock: right of it, or left of it where the screen ends.
                check(dx >= x + w or dx + dw <= x, "%s stands beside the clock (at %d, %d)" % (what, dx, dy))
                run("xdotool", "windowactivate", "--sync", shown[0][0])
                run("xdotool", "key", "Escape")
                check(wait_for(lambda: not others(), 10), "Esc closes %s" % what)
            return shown

        open_from_menu(["Down"], "program_about", (542, 528), "About")
        open_from_menu(["Down", "Down"], "program_settings", (462, 375), "Settings")
        open_from_menu(["Up", "Up", "Up"], "program_set_alarm", (372, 345), "Set Alarm")

        # The information pop-up: a left click on the tray icon opens it beside the icon, a second
        # left click closes it.
        if tray:
            _, tx, ty, tw, th = tray[0]
            run("xdotool", "mousemove", str(tx + tw // 2), str(ty + th // 2), "click", "1")
            popup = wait_for(others, 10)
            time.sleep(1.0)
            screenshot(output, "program_info_popup")
            check(bool(popup), "a left click on the tray icon opens the information pop-up")
            if popup:
                _, px, py, pw, ph = popup[0]
                # The pop-up's own picture, before the desktop blends it.
                dump = subprocess.run(["xwd", "-id", popup[0][0], "-silent"], capture_output=True).stdout
                dw, dh, drows = xwd_png.read_xwd(dump)
                xwd_png.write_png(os.path.join(output, "program_info_popup_window.png"), dw, dh, drows)
                check(abs((px + pw // 2) - (tx + tw // 2)) < 400 and py + ph <= ty + th,
                      "the pop-up stands above the tray icon (%d, %d, %d x %d)" % (px, py, pw, ph))
                # The pop-up's pointer ends on the anchor, and its window's clear pixels still take
                # clicks on X: the second click goes to the icon's lower right corner, beside it.
                run("xdotool", "mousemove", str(tx + tw - 2), str(ty + th - 2), "click", "1")
                gone = wait_for(lambda: not others(), 10)
                check(gone, "a second left click closes the pop-up (%s)" % others())

        # SIGTERM stands for the session's close: the clock saves and ends.
        clock.send_signal(signal.SIGTERM)
        code = clock.wait(20)
        check(code == 0, "SIGTERM ends the clock cleanly (exit %s)" % code)
        config = os.path.join(env["XDG_CONFIG_HOME"], "Norvane", "Dialora_dialora", "Config")
        text = open(config, encoding="utf-8", errors="replace").read() if os.path.exists(config) else ""
        check("ClockState" in text and "<x=%d>" % x in text.replace(" ", ""),
              "the settings with the clock's place are saved (%s)" % config)
        print("settings folder:", os.path.dirname(config))
    finally:
        if clock.poll() is None:
            clock.kill()
        for p in helpers:
            p.terminate()
        shutil.rmtree(home, ignore_errors=True)
    print("screenshots in", output)


if __name__ == "__main__":
    main()
    sys.exit(1 if FAILURES else 0)
