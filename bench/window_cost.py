# SPDX-License-Identifier: GPL-2.0-or-later
"""What the real window costs: runs flagshow under an X server and prints its figures.

  window_cost.py FLAGSHOW XSERVER_PID [OPTION...]

The options are the program's (--fullscreen, say). DISPLAY names the server (a private Xvfb, see window_cost.sh). The run: launch, the dedication
dots, two seconds of the still prompt, then the keys "a" and "b", and the show plays to its end.
Prints the time to the window's map, peak memory and threads of the program, and the CPU of the
program and of the X server over the dots, the still prompt and the whole run.
"""
import ctypes
import os
import subprocess
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY = 1 << 19


def cpu_seconds(pid):
    """CPU time of a process, all its threads, in seconds (the scheduler's nanosecond count)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def switches(pid):
    """Context switches of a process so far, all its threads, voluntary or not."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split()[1]
    return "?"


def wait_map(d, limit):
    """Seconds until the first top-level window is mapped, or None. A native Wayland window maps
    on no X server (WINDOW_COST_WAYLAND set): the time the program was started, not measured."""
    import select

    if os.environ.get("WINDOW_COST_WAYLAND"):
        return time.monotonic()

    ev = (ctypes.c_long * 24)()
    fd = x11.XConnectionNumber(d)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        while x11.XPending(d):
            x11.XNextEvent(d, ev)
            if ctypes.c_int.from_buffer(ev).value == MAP_NOTIFY:
                return time.monotonic()
        select.select([fd], [], [], 0.005)
    return None


def main():
    program, server, options = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    d = x11.XOpenDisplay(None)
    if not d:
        sys.exit("window_cost: cannot open the display")
    x11.XSelectInput(d, x11.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY)
    x11.XFlush(d)

    server_start = cpu_seconds(server)
    t0 = time.monotonic()
    p = subprocess.Popen([program, *options], stdout=subprocess.DEVNULL)
    mapped = wait_map(d, 10)
    if mapped is None:
        p.kill()
        sys.exit("window_cost: no window within 10 s")

    def sample():
        return time.monotonic(), cpu_seconds(p.pid), cpu_seconds(server), switches(p.pid), switches(server)

    # The dots run for about 10 s from the start; the prompt then waits, still, for a key.
    time.sleep(max(0, t0 + 0.5 - time.monotonic()))
    dots0 = sample()
    time.sleep(max(0, t0 + 9.5 - time.monotonic()))
    dots1 = sample()
    time.sleep(max(0, t0 + 11.0 - time.monotonic()))
    still0 = sample()
    time.sleep(2.0)
    still1 = sample()
    threads = status_field(p.pid, "Threads")

    window = subprocess.run(["xdotool", "search", "--pid", str(p.pid), "--name", "^flagshow$"],
                            capture_output=True, text=True).stdout.split()
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]])
    subprocess.run(["xdotool", "key", "--delay", "20", "a", "b"])
    _, status, usage = os.wait4(p.pid, 0)
    t_end = time.monotonic()
    server1 = cpu_seconds(server)

    def share(a, b, i):
        return 100 * (b[i] - a[i]) / (b[0] - a[0])

    whole = t_end - t0
    cpu = usage.ru_utime + usage.ru_stime
    if not os.environ.get("WINDOW_COST_WAYLAND"):
        print(f"window mapped after    {1000 * (mapped - t0):7.1f} ms")
    print(f"peak RSS               {usage.ru_maxrss / 1024:7.1f} MiB")
    print(f"threads at the prompt  {threads:>7}")
    print(f"exit status            {os.waitstatus_to_exitcode(status):7d}")
    def rate(a, b, i):
        return (b[i] - a[i]) / (b[0] - a[0])

    print(f"{'CPU, % of a core':22} {'flagshow':>9} {'X server':>9}   context switches/s")
    print(f"{'dots (0.5-9.5 s)':22} {share(dots0, dots1, 1):9.2f} {share(dots0, dots1, 2):9.2f}"
          f"   {rate(dots0, dots1, 3):7.1f} {rate(dots0, dots1, 4):7.1f}")
    print(f"{'still prompt (2 s)':22} {share(still0, still1, 1):9.2f} {share(still0, still1, 2):9.2f}"
          f"   {rate(still0, still1, 3):7.1f} {rate(still0, still1, 4):7.1f}")
    print(f"{'whole run':22} {100 * cpu / whole:9.2f} {100 * (server1 - server_start) / whole:9.2f}"
          f"   ({whole:.1f} s, {cpu:.2f} s of CPU)")


main()
