#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""qxwebkit-capture against wkhtmltoimage on real pages: the Qt 5 reference
documentation (Debian's qtbase5-doc-html) served over HTTP on 127.0.0.1, both
tools laying pages out 1280 px wide.

Measures batch throughput (pages per second) for 1, 2, 4, ... jobs up to the
number of cores, peak resident memory on the longest page and on a page a
tenth as long, output bytes per page, and on how many pages the two pictures
agree pixel for pixel. Draws the throughput curve as an SVG chart (gnuplot).

wkhtmltoimage writes nearly uncompressed pictures of hundreds of megabytes:
every one is measured and deleted as soon as its process ends, in a temporary
directory, never in the tree.

Usage: capture_peer.py [--build DIR] [--pages N] [--jobs 1,2,4] [--chart FILE.svg]
(run from the source tree after scripts/bench.sh, or by it).
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH = 1280
# Lower than any page, so that pictures are as tall as their page, as
# wkhtmltoimage's are, rather than at least the viewport.
VIEWPORT_HEIGHT = 100
# A page picture of wkhtmltoimage can take gigabytes; stop before the disk fills.
MIN_FREE_BYTES = 12 * 1024 ** 3
PEER_TIMEOUT = 120


def parse_args():
    cores = os.cpu_count() or 1
    jobs = []
    n = 1
    while n < cores:
        jobs.append(n)
        n *= 2
    jobs.append(cores)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-bench"),
                        help="build tree holding bin/qxwebkit-capture and bin/compare_pictures")
    parser.add_argument("--docroot", default="/usr/share/qt5/doc", help="the reference served over HTTP")
    parser.add_argument("--pages", type=int, default=48, help="pages of the throughput batch")
    parser.add_argument("--jobs", default=",".join(map(str, jobs)), help="job counts of the throughput curve")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each memory figure (median)")
    parser.add_argument("--results", help="where the JSON figures go (default BUILD/bench-results)")
    parser.add_argument("--chart", default=os.path.join(SOURCE_DIR, "docs", "images", "capture-throughput.svg"))
    args = parser.parse_args()
    args.jobs = sorted({int(j) for j in args.jobs.split(",")})
    args.results = args.results or os.path.join(args.build, "bench-results")
    return args


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.capture = os.path.join(args.build, "bin", "qxwebkit-capture")
        self.compare = os.path.join(args.build, "bin", "compare_pictures")
        self.peer = shutil.which("wkhtmltoimage")
        for tool in (self.capture, self.compare, self.peer):
            if not tool or not os.access(tool, os.X_OK):
                sys.exit("capture_peer: missing %s (build with scripts/bench.sh; wkhtmltoimage: "
                         "sh scripts/bootstrap.sh)" % (tool or "wkhtmltoimage"))
        home = os.path.join(work, "home")
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.server = None
        self.base = None

    # The reference over HTTP, in its own process so that it does not share
    # this script's interpreter with the measuring threads.
    def start_server(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", self.args.docroot, str(port)],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d/" % port
        deadline = time.monotonic() + 10
        while True:
            try:
                urllib.request.urlopen(self.base, timeout=1).close()
                return
            except OSError:
                if time.monotonic() > deadline or self.server.poll() is not None:
                    sys.exit("capture_peer: the HTTP server on port %d did not start" % port)
                time.sleep(0.1)

    def stop_server(self):
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=10)

    def url(self, page):
        return self.base + page

    def all_pages(self):
        pages = []
        for directory, _, files in os.walk(self.args.docroot):
            for name in files:
                if name.endswith(".html"):
                    pages.append(os.path.relpath(os.path.join(directory, name), self.args.docroot))
        return sorted(pages)

    def check_disk(self):
        free = shutil.disk_usage(self.work).free
        if free < MIN_FREE_BYTES:
            raise RuntimeError("only %.1f GB free under %s" % (free / 1e9, self.work))

    def capture_command(self, *extra):
        return [self.capture, "--size", "%dx%d" % (WIDTH, VIEWPORT_HEIGHT)] + list(extra)

    def peer_command(self, url, out, extra=()):
        return [self.peer, "-q", "--width", str(WIDTH), "--format", "png"] + list(extra) + [url, out]

    # One process, waited for with its resource usage: (exit status, seconds, peak RSS in KiB).
    def run_measured(self, command):
        start = time.monotonic()
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        return process.returncode, time.monotonic() - start, usage.ru_maxrss

    def ours_batch(self, pages, jobs, keep=False):
        outdir = tempfile.mkdtemp(prefix="ours-", dir=self.work)
        batch = os.path.join(outdir, "batch.txt")
        report = os.path.join(outdir, "report.jsonl")
        outputs = {}
        with open(batch, "w") as f:
            for i, page in enumerate(pages):
                outputs[page] = os.path.join(outdir, "%03d.png" % i)
                f.write("%s %s\n" % (self.url(page), outputs[page]))
        self.check_disk()
        start = time.monotonic()
        subprocess.run(self.capture_command("--batch", batch, "--jobs", str(jobs), "--report", report),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        lines = [json.loads(line) for line in open(report)]
        by_output = {line["output"]: line for line in lines}
        items = {}
        for page, out in outputs.items():
            line = by_output.get(out, {})
            items[page] = {"status": line.get("status", -1), "width": line.get("width", 0),
                           "height": line.get("height", 0), "ms": line.get("ms", 0),
                           "bytes": os.path.getsize(out) if os.path.exists(out) else 0}
        if not keep:
            shutil.rmtree(outdir)
            outdir = None
        return {"seconds": seconds, "items": items, "dir": outdir, "outputs": outputs}

    # One wkhtmltoimage item: its picture measured, handed to inspect (if any),
    # then deleted at once.
    def peer_item(self, page, out, inspect=None, extra=()):
        self.check_disk()
        start = time.monotonic()
        try:
            status = subprocess.run(self.peer_command(self.url(page), out, extra), env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    timeout=PEER_TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            status = -1
        ms = int((time.monotonic() - start) * 1000)
        size = os.path.getsize(out) if os.path.exists(out) else 0
        width, height = png_size(out) if size else (0, 0)
        result = {"status": status, "bytes": size, "width": width, "height": height, "ms": ms}
        if inspect and size:
            result.update(inspect(out))
        if os.path.exists(out):
            os.unlink(out)
        return result

    def peer_batch(self, pages, jobs, inspect=None, extra=()):
        outdir = tempfile.mkdtemp(prefix="peer-", dir=self.work)
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = {page: pool.submit(self.peer_item, page, os.path.join(outdir, "%03d.png" % i),
                                         inspect and (lambda out, page=page: inspect(page, out)), extra)
                       for i, page in enumerate(pages)}
            items = {page: future.result() for page, future in futures.items()}
        seconds = time.monotonic() - start
        shutil.rmtree(outdir)
        return {"seconds": seconds, "items": items}

    def compare_pictures(self, ours, peer):
        result = subprocess.run([self.compare, ours, peer], stdout=subprocess.PIPE, text=True)
        try:
            return {"compare": json.loads(result.stdout)}
        except ValueError:
            return {"compare": {"error": "no result"}}

    # Peak RSS: the median of a few runs; the picture written is deleted at once.
    def peak(self, command, out, runs=None):
        peaks = []
        statuses = set()
        for _ in range(runs or self.args.repeat):
            self.check_disk()
            status, _, rss = self.run_measured(command)
            statuses.add(status)
            peaks.append(rss)
            if os.path.exists(out):
                os.unlink(out)
        return {"rss_kib": statistics.median(peaks), "runs": peaks, "status": sorted(statuses)}


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if len(header) < 24 or header[:8] != b"\x89PNG\r\n\x1a\n":
        return 0, 0
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


# http.server's own command listens with a backlog of 5: with a dozen
# browsers opening connections at once the kernel drops their SYNs, and each
# retry costs a second.
def serve(directory, port):
    import functools
    import http.server

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go in separate writes: without this, every reply
        # on a kept-alive connection waits for the client's delayed ACK.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        request_queue_size = 256

    Server(("127.0.0.1", port), functools.partial(Handler, directory=directory)).serve_forever()


def ratio(ours, peer):
    return ours / peer if peer else 0


def pages_per_second(run, count):
    return count / run["seconds"] if run["seconds"] > 0 else 0


def draw_chart(path, curve, machine, pages, narrow):
    data = path + ".dat"
    with open(data, "w") as f:
        for point in curve:
            f.write("%d %.3f %.3f %.3f %.3f\n" % (point["jobs"], point["ours_pages_per_s"], point["peer_pages_per_s"],
                                                 point["narrow_ours_pages_per_s"], point["narrow_peer_pages_per_s"]))
    xtics = ", ".join(str(point["jobs"]) for point in curve)
    script = """
set terminal svg size 760,520 dynamic font "DejaVu Sans,12" background "white"
set output '{out}'
set title "Pages of the Qt reference per second, 1280 px wide ({machine})"
set xlabel "jobs at once"
set ylabel "pages per second (log scale)"
set logscale xy 2
set xtics ({xtics})
set yrange [0.25:64]
set key below maxrows 2 width -4
set grid
plot '{data}' using 1:2 with linespoints lw 2 lc rgb "#1f77b4" pt 7 title "qxwebkit-capture --batch --jobs N, {pages} pages", \\
     '{data}' using 1:3 with linespoints lw 2 lc rgb "#d62728" pt 5 title "wkhtmltoimage, N at a time, {pages} pages", \\
     '{data}' using 1:4 with linespoints lw 1 dt 2 lc rgb "#1f77b4" pt 6 title "qxwebkit-capture, the {narrow} pages not widened", \\
     '{data}' using 1:5 with linespoints lw 1 dt 2 lc rgb "#d62728" pt 4 title "wkhtmltoimage, the {narrow} pages not widened"
""".format(out=path, machine=machine, xtics=xtics, data=data, pages=pages, narrow=narrow)
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.unlink(data)


def main():
    args = parse_args()
    os.makedirs(args.results, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qxwebkit-capture-peer-")
    bench = Bench(args, work)
    cores = os.cpu_count() or 1
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "")
    figures = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "cores": cores, "cpu": model,
               "load_before": os.getloadavg(), "width": WIDTH}
    try:
        bench.start_server()
        every = bench.all_pages()
        step = len(every) / args.pages
        sample = [every[int(i * step)] for i in range(args.pages)]
        figures["pages"] = sample

        # Throughput, both tools over the same list in the same order; then
        # over the pages that wkhtmltoimage does not widen past the viewport
        # (its pictures of those take gigabytes and bound its whole batch),
        # known from its first run.
        curve = []
        last = None
        narrow = None
        for jobs in args.jobs:
            ours = bench.ours_batch(sample, jobs, keep=jobs == args.jobs[-1])
            peer = bench.peer_batch(sample, jobs)
            if narrow is None:
                narrow = [page for page in sample if peer["items"][page]["width"] <= max(WIDTH, ours["items"][page]["width"])]
            ours_narrow = bench.ours_batch(narrow, jobs)
            peer_narrow = bench.peer_batch(narrow, jobs)
            point = {"jobs": jobs, "ours_seconds": ours["seconds"], "peer_seconds": peer["seconds"],
                     "ours_pages_per_s": pages_per_second(ours, len(sample)),
                     "peer_pages_per_s": pages_per_second(peer, len(sample)),
                     "ours_failed": sum(item["status"] != 0 for item in ours["items"].values()),
                     "peer_failed": sum(item["status"] != 0 for item in peer["items"].values()),
                     "narrow_ours_pages_per_s": pages_per_second(ours_narrow, len(narrow)),
                     "narrow_peer_pages_per_s": pages_per_second(peer_narrow, len(narrow))}
            point["ratio"] = ratio(point["ours_pages_per_s"], point["peer_pages_per_s"])
            point["narrow_ratio"] = ratio(point["narrow_ours_pages_per_s"], point["narrow_peer_pages_per_s"])
            print("jobs %2d: ours %.2f pages/s, wkhtmltoimage %.2f pages/s, ratio %.2f; not widened: %.2f, %.2f, ratio %.2f" %
                  (jobs, point["ours_pages_per_s"], point["peer_pages_per_s"], point["ratio"],
                   point["narrow_ours_pages_per_s"], point["narrow_peer_pages_per_s"], point["narrow_ratio"]), flush=True)
            curve.append(point)
            last = (ours, peer)
        figures["narrow"] = {"pages": len(narrow), "widened": sorted(set(sample) - set(narrow))}
        # wkhtmltoimage waits 200 ms after each load by default; ours does not.
        no_delay = bench.peer_batch(narrow, args.jobs[-1], extra=["--javascript-delay", "0"])
        figures["narrow"]["peer_no_delay_pages_per_s"] = pages_per_second(no_delay, len(narrow))
        figures["throughput"] = curve

        # Bytes per page and pixel agreement, from the last run's pictures of
        # ours against fresh ones of wkhtmltoimage, each deleted once compared.
        ours, peer = last
        agreement = bench.peer_batch(sample, args.jobs[-1],
                                     inspect=lambda page, out: bench.compare_pictures(ours["outputs"][page], out))
        shutil.rmtree(ours["dir"])
        rows = []
        for page in sample:
            ours_item = ours["items"][page]
            peer_item = peer["items"][page]
            compare = agreement["items"][page].get("compare", {})
            rows.append({"page": page, "ours": ours_item, "peer": peer_item, "compare": compare})
        figures["per_page"] = rows
        both = [r for r in rows if r["ours"]["status"] == 0 and r["peer"]["status"] == 0]
        complete = [r for r in both if r["compare"].get("same_size") and r["compare"].get("transparent_rows_b") == 0]
        figures["agreement"] = {
            "pages": len(rows), "both_written": len(both),
            "same_size": sum(bool(r["compare"].get("same_size")) for r in both),
            "peer_incomplete": sum(r["compare"].get("transparent_rows_b", 0) > 0 for r in both),
            "both_complete": len(complete),
            "identical": sum(r["compare"].get("different_pixels") == 0 for r in complete)}
        ours_bytes = [r["ours"]["bytes"] for r in both]
        peer_bytes = [r["peer"]["bytes"] for r in both]
        figures["bytes"] = {"ours_median": statistics.median(ours_bytes) if both else 0,
                            "peer_median": statistics.median(peer_bytes) if both else 0,
                            "ours_total": sum(ours_bytes), "peer_total": sum(peer_bytes)}

        # Memory: the longest page (the tallest picture of the largest files),
        # and the page of the sample closest to a tenth of its height. Each is
        # captured whole and as one viewport-sized rectangle: the page laid out
        # in full either way, so the difference is what the picture costs.
        largest = sorted(every, key=lambda p: os.path.getsize(os.path.join(args.docroot, p)))[-8:]
        heights = bench.ours_batch(largest, min(len(largest), cores))["items"]
        longest = max(largest, key=lambda p: heights[p]["height"])
        long_height = heights[longest]["height"]
        written = [r for r in rows if r["ours"]["status"] == 0 and r["ours"]["height"] > 0 and r["page"] != longest]
        if not long_height or not written:
            raise RuntimeError("qxwebkit-capture wrote none of the pages (see its report: %s)" %
                               json.dumps([r["ours"] for r in rows[:3]]))
        shorter = min(written, key=lambda r: abs(long_height / r["ours"]["height"] - 10))
        out = os.path.join(work, "memory.png")
        memory = {"longest": {"page": longest, "height": long_height, "width": heights[longest]["width"]},
                  "shorter": {"page": shorter["page"], "height": shorter["ours"]["height"],
                              "width": shorter["ours"]["width"]}}
        for key in ("longest", "shorter"):
            url = bench.url(memory[key]["page"])
            memory[key]["ours"] = bench.peak(bench.capture_command(url, out), out)
            memory[key]["ours_viewport"] = bench.peak(bench.capture_command("--rect", "0,0,%d,800" % WIDTH, url, out), out)
        memory["longest"]["peer"] = bench.peak(bench.peer_command(bench.url(longest), out), out)
        subprocess.run(bench.capture_command(bench.url(longest), out), env=bench.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peer_out = os.path.join(work, "memory-peer.png")
        memory["longest"]["pictures"] = bench.peer_item(
            longest, peer_out, inspect=lambda picture: bench.compare_pictures(out, picture))["compare"]
        os.unlink(out)
        # The page whose wkhtmltoimage picture is the largest, once each: it
        # takes that tool about a minute.
        widened = [r for r in rows if r["page"] in figures["narrow"]["widened"]]
        if widened:
            page = max(widened, key=lambda r: r["peer"]["bytes"])
            memory["widest"] = {"page": page["page"], "ours_size": [page["ours"]["width"], page["ours"]["height"]],
                                "peer_size": [page["peer"]["width"], page["peer"]["height"]],
                                "ours": bench.peak(bench.capture_command(bench.url(page["page"]), out), out, 1),
                                "peer": bench.peak(bench.peer_command(bench.url(page["page"]), out), out, 1)}
        figures["memory"] = memory
        figures["load_after"] = os.getloadavg()
    finally:
        bench.stop_server()
        shutil.rmtree(work, ignore_errors=True)

    with open(os.path.join(args.results, "capture_peer.json"), "w") as f:
        json.dump(figures, f, indent=1)
    machine = "%d cores, shared with other builds" % cores
    draw_chart(args.chart, figures["throughput"], machine, len(figures["pages"]), figures["narrow"]["pages"])
    report(figures)


def report(figures):
    print("machine: %d cores, %s, %s, load %.1f before, %.1f after" %
          (figures["cores"], figures["cpu"], figures["date"], figures["load_before"][0], figures["load_after"][0]))
    print("| jobs | qxwebkit-capture pages/s | wkhtmltoimage pages/s | ratio |")
    print("|---:|---:|---:|---:|")
    for point in figures["throughput"]:
        print("| %d | %.2f | %.2f | %.2f |" % (point["jobs"], point["ours_pages_per_s"],
                                              point["peer_pages_per_s"], point["ratio"]))
    n = figures["narrow"]
    print("the same over the %d pages wkhtmltoimage does not widen (not %s):" % (n["pages"], ", ".join(n["widened"])))
    print("| jobs | qxwebkit-capture pages/s | wkhtmltoimage pages/s | ratio |")
    print("|---:|---:|---:|---:|")
    for point in figures["throughput"]:
        print("| %d | %.2f | %.2f | %.2f |" % (point["jobs"], point["narrow_ours_pages_per_s"],
                                              point["narrow_peer_pages_per_s"], point["narrow_ratio"]))
    print("wkhtmltoimage --javascript-delay 0 over those, %d jobs: %.2f pages/s, ratio %.2f" %
          (figures["throughput"][-1]["jobs"], n["peer_no_delay_pages_per_s"],
           ratio(figures["throughput"][-1]["narrow_ours_pages_per_s"], n["peer_no_delay_pages_per_s"])))
    m = figures["memory"]
    longest, shorter = m["longest"], m["shorter"]
    mib = lambda figure: figure["rss_kib"] / 1024
    print("longest page %s (%dx%d px): peak RSS ours %.0f MiB, wkhtmltoimage %.0f MiB, ratio %.2f" %
          (longest["page"], longest["width"], longest["height"], mib(longest["ours"]), mib(longest["peer"]),
           longest["ours"]["rss_kib"] / longest["peer"]["rss_kib"]))
    for key, figure in (("longest", longest), ("shorter", shorter)):
        print("%s %s (%dx%d px): ours whole page %.0f MiB, one viewport of it %.0f MiB, picture %+.0f MiB" %
              (key, figure["page"], figure["width"], figure["height"], mib(figure["ours"]),
               mib(figure["ours_viewport"]), mib(figure["ours"]) - mib(figure["ours_viewport"])))
    b = figures["bytes"]
    if "widest" in m:
        w = m["widest"]
        print("largest wkhtmltoimage picture, %s (ours %dx%d px, wkhtmltoimage %dx%d px): peak RSS ours %.0f MiB, "
              "wkhtmltoimage %.0f MiB, ratio %.3f" % (w["page"], *w["ours_size"], *w["peer_size"], mib(w["ours"]),
                                                    mib(w["peer"]), ratio(w["ours"]["rss_kib"], w["peer"]["rss_kib"])))
    print("longest page, ours (a) against wkhtmltoimage (b): %s" % json.dumps(longest["pictures"]))
    print("bytes per page (median): ours %.0f, wkhtmltoimage %.0f, ratio %.3f; in all %.1f MB against %.1f MB" %
          (b["ours_median"], b["peer_median"], b["ours_median"] / b["peer_median"] if b["peer_median"] else 0,
           b["ours_total"] / 1e6, b["peer_total"] / 1e6))
    a = figures["agreement"]
    print("pictures: %d pages, both written %d, same size %d, wkhtmltoimage's left partly unpainted %d, "
          "both complete %d, identical pixel for pixel %d" %
          (a["pages"], a["both_written"], a["same_size"], a["peer_incomplete"], a["both_complete"], a["identical"]))
    for row in figures["per_page"]:
        c = row["compare"]
        if c.get("different_pixels", 0) or not c.get("same_size", False) or c.get("transparent_rows_b", 0):
            print("  %s: ours %s, wkhtmltoimage %s" % (row["page"], json.dumps(row["ours"]), json.dumps(c)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--serve":
        serve(sys.argv[2], int(sys.argv[3]))
    else:
        main()
