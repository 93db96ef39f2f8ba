#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""qxwebkit-capture against wkhtmltoimage on real pages: the Qt 5 reference
documentation (Debian's qtbase5-doc-html) served over HTTP on 127.0.0.1, both
tools laying pages out 1280 px wide, wkhtmltoimage with its defaults and with
--javascript-delay 0.

Measures the wall time of one batch of pages at the same parallelism
(qxwebkit-capture --batch --jobs N; wkhtmltoimage through xargs -P N) and the
CPU seconds per page of each side, on a batch of 40 pages and on a few
hundred, the first at 1, 2, 4, ... jobs up to the number of cores (the chart);
where our CPU time goes (perf, when installed); peak resident memory on the
longest page and on a page a tenth as long; output bytes per page; and on how
many pages the two pictures agree pixel for pixel. Draws the throughput curve
as an SVG chart (gnuplot).

wkhtmltoimage writes nearly uncompressed pictures of hundreds of megabytes:
every one is deleted as soon as its process ends, inside the time measured, in
a temporary directory, never in the tree.

With --pdf it measures PDFs instead: qxwebkit-capture against Debian's
wkhtmltopdf (same QtWebKit; both A4 with 10 mm margins in wkhtmltopdf's
800x600 window), the two throughputs, page counts and pdftotext text page by
page, and the header, footer and outline that wkhtmltopdf refuses here; and
both of our outputs against the floor, bench/capture_floor: bare QtWebKit
loading, laying out and rendering (PNG, no encoding; laid out at the page's
whole size, as the tool's pictures are, and checked pixel for pixel against
ours) or printing (PDF) each page, one bare QWebPage after another in each of
as many processes as jobs.

Usage: capture_peer.py [--build DIR] [--pages N] [--batch N] [--jobs 1,2,4]
[--repeat N] [--chart FILE.svg] [--quick] [--pdf] (run from the source tree
after scripts/bench.sh, or by it). --quick measures the two batches once at
full parallelism and nothing else (about a minute).
"""
import argparse
import concurrent.futures
import json
import os
import resource
import shlex
import shutil
import signal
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
# wkhtmltopdf's viewport, which a print of a page follows in small ways, and
# margins given to both (wkhtmltopdf's own default is 13 px).
PDF_VIEWPORT = (800, 600)
PDF_MARGINS_MM = 10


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
    parser.add_argument("--pages", type=int, default=300, help="pages of the large batch")
    parser.add_argument("--batch", type=int, default=40, help="pages of the small batch (the curve)")
    parser.add_argument("--jobs", default=",".join(map(str, jobs)), help="job counts of the throughput curve")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each batch at full parallelism and of each memory figure (median)")
    parser.add_argument("--quick", action="store_true", help="both batches once at full parallelism, nothing else")
    parser.add_argument("--pdf", action="store_true",
                        help="instead: PDFs against wkhtmltopdf, and both outputs against the floor (bench/capture_floor)")
    parser.add_argument("--results", help="where the JSON figures go (default BUILD/bench-results)")
    parser.add_argument("--chart", default=os.path.join(SOURCE_DIR, "docs", "images", "capture-throughput.svg"))
    args = parser.parse_args()
    args.jobs = sorted({int(j) for j in args.jobs.split(",")})
    if args.quick:
        args.jobs = args.jobs[-1:]
        args.repeat = 1
    args.results = args.results or os.path.join(args.build, "bench-results")
    return args


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.capture = os.path.join(args.build, "bin", "qxwebkit-capture")
        self.compare = os.path.join(args.build, "bin", "compare_pictures")
        self.peer = shutil.which("wkhtmltoimage")
        self.peer_pdf = shutil.which("wkhtmltopdf")
        self.floor = os.path.join(args.build, "bin", "capture_floor")
        for tool in (self.capture, self.compare, self.peer, self.peer_pdf, self.floor):
            if not tool or not os.access(tool, os.X_OK):
                sys.exit("capture_peer: missing %s (build with scripts/bench.sh; wkhtmltoimage, wkhtmltopdf: "
                         "sh scripts/bootstrap.sh)" % (tool or "wkhtmltoimage or wkhtmltopdf"))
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
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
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

    # The server and the processes it forked form a process group of their own.
    def stop_server(self):
        if self.server:
            os.killpg(self.server.pid, signal.SIGTERM)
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

    def peer_command_prefix(self, extra=()):
        return [self.peer, "-q", "--width", str(WIDTH), "--format", "png"] + list(extra)

    def peer_command(self, url, out, extra=()):
        return self.peer_command_prefix(extra) + [url, out]

    # One process, waited for with its resource usage: (exit status, seconds, peak RSS in KiB).
    def run_measured(self, command):
        start = time.monotonic()
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        return process.returncode, time.monotonic() - start, usage.ru_maxrss

    def ours_batch(self, pages, jobs, keep=False, suffix="png", extra=()):
        outdir = tempfile.mkdtemp(prefix="ours-", dir=self.work)
        batch = os.path.join(outdir, "batch.txt")
        report = os.path.join(outdir, "report.jsonl")
        outputs = {}
        with open(batch, "w") as f:
            for i, page in enumerate(pages):
                outputs[page] = os.path.join(outdir, "%03d.%s" % (i, suffix))
                f.write("%s %s\n" % (self.url(page), outputs[page]))
        self.check_disk()
        cpu = children_cpu()
        start = time.monotonic()
        subprocess.run(self.capture_command("--batch", batch, "--jobs", str(jobs), "--report", report, *extra),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        cpu = children_cpu() - cpu
        lines = [json.loads(line) for line in open(report)]
        by_output = {line["output"]: line for line in lines}
        items = {}
        for page, out in outputs.items():
            line = by_output.get(out, {})
            items[page] = {"status": line.get("status", -1), "width": line.get("width", 0),
                           "height": line.get("height", 0), "ms": line.get("ms", 0), "pages": line.get("pages", 0),
                           "bytes": os.path.getsize(out) if os.path.exists(out) else 0}
        if not keep:
            shutil.rmtree(outdir)
            outdir = None
        return {"seconds": seconds, "cpu": cpu, "items": items, "dir": outdir, "outputs": outputs}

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

    # The same list through xargs -P, each picture deleted as soon as its
    # process ends; its exit status and size go to a log.
    def peer_batch(self, pages, jobs, extra=()):
        run = self.peer_run(pages, jobs, self.peer_command_prefix(extra), "png", keep=False)
        return {key: run[key] for key in ("seconds", "cpu", "items")}

    # The peer's command over the list through xargs -P, N at once, each
    # output measured (and deleted unless kept); its status and bytes per page.
    def peer_run(self, pages, jobs, prefix, suffix, keep):
        outdir = tempfile.mkdtemp(prefix="peer-%s-" % suffix, dir=self.work)
        log = os.path.join(outdir, "log.txt")
        items = os.path.join(outdir, "items.txt")
        outputs = {}
        with open(items, "w") as f:
            for i, page in enumerate(pages):
                outputs[page] = os.path.join(outdir, "%03d.%s" % (i, suffix))
                f.write("%s\n%s\n" % (self.url(page), outputs[page]))
        script = ('timeout %d %s "$1" "$2" >/dev/null 2>&1; status=$?; '
                  'echo "$status $(stat -c %%s "$2" 2>/dev/null || echo 0) $1" >> %s%s'
                  % (PEER_TIMEOUT, " ".join(shlex.quote(a) for a in prefix), shlex.quote(log),
                     "" if keep else '; rm -f "$2"'))
        command = ["xargs", "-d", "\n", "-P", str(jobs), "-n", "2", "sh", "-c", script, "sh"]
        self.check_disk()
        cpu = children_cpu()
        start = time.monotonic()
        with open(items) as stdin:
            subprocess.run(command, stdin=stdin, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        cpu = children_cpu() - cpu
        results = {}
        for line in open(log) if os.path.exists(log) else []:
            status, size, url = line.rstrip("\n").split(" ", 2)
            results[url] = {"status": int(status), "bytes": int(size)}
        if not keep:
            shutil.rmtree(outdir)
            outdir = None
        return {"seconds": seconds, "cpu": cpu, "dir": outdir, "outputs": outputs,
                "items": {page: results.get(self.url(page), {"status": -1, "bytes": 0}) for page in pages}}

    # wkhtmltoimage one page at a time, N at once, each picture handed to
    # inspect and deleted: for the pixel comparison, not timed.
    def peer_pictures(self, pages, jobs, inspect):
        outdir = tempfile.mkdtemp(prefix="peer-", dir=self.work)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = {page: pool.submit(self.peer_item, page, os.path.join(outdir, "%03d.png" % i),
                                         lambda out, page=page: inspect(page, out))
                       for i, page in enumerate(pages)}
            items = {page: future.result() for page, future in futures.items()}
        shutil.rmtree(outdir)
        return items

    # wkhtmltopdf over the list, as peer_batch runs wkhtmltoimage; the PDFs
    # are kept in the returned directory when asked.
    def peer_pdf_batch(self, pages, jobs, extra=(), keep=False):
        return self.peer_run(pages, jobs, self.peer_pdf_command(extra), "pdf", keep)

    def peer_pdf_command(self, extra=()):
        margin = "%dmm" % PDF_MARGINS_MM
        return [self.peer_pdf, "-q", "-T", margin, "-B", margin, "-L", margin, "-R", margin] + list(extra)

    # Ours as it prints a PDF beside wkhtmltopdf: its viewport, A4, 10 mm margins.
    def pdf_options(self, *extra):
        return ("--size", "%dx%d" % PDF_VIEWPORT, "--margins", str(PDF_MARGINS_MM)) + extra

    # The floor: bench/capture_floor, one bare QWebPage after another in each
    # of `jobs` processes, the pages dealt out in turn.
    def floor_batch(self, pages, jobs, mode, viewport=(WIDTH, VIEWPORT_HEIGHT)):
        outdir = tempfile.mkdtemp(prefix="floor-", dir=self.work)
        lists = []
        for j in range(jobs):
            path = os.path.join(outdir, "list-%d.txt" % j)
            with open(path, "w") as f:
                f.write("".join(self.url(page) + "\n" for page in pages[j::jobs]))
            lists.append(path)
        cpu = children_cpu()
        start = time.monotonic()
        processes = [subprocess.Popen([self.floor, mode, "%dx%d" % viewport, path, outdir], env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) for path in lists]
        lines = [line for process in processes for line in process.communicate()[0].splitlines()]
        seconds = time.monotonic() - start
        cpu = children_cpu() - cpu
        shutil.rmtree(outdir)
        return {"seconds": seconds, "cpu": cpu, "failed": sum(not line.startswith("ok ") for line in lines) + len(pages) - len(lines)}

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


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# Where the CPU time of a batch of ours goes, by library, from perf: a list of
# (share in per cent, library), largest first; None without perf.
def profile(bench, pages, jobs):
    perf = shutil.which("perf")
    if not perf:
        return None
    outdir = tempfile.mkdtemp(prefix="profile-", dir=bench.work)
    batch = os.path.join(outdir, "batch.txt")
    with open(batch, "w") as f:
        for i, page in enumerate(pages):
            f.write("%s %s\n" % (bench.url(page), os.path.join(outdir, "%03d.png" % i)))
    data = os.path.join(outdir, "perf.data")
    recorded = subprocess.run([perf, "record", "-q", "-o", data, "--"] + bench.capture_command("--batch", batch, "--jobs", str(jobs)),
                              env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shares = []
    if recorded.returncode == 0:
        report = subprocess.run([perf, "report", "-i", data, "--no-children", "--sort", "dso", "--stdio"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        for line in report.splitlines():
            fields = line.split()
            if len(fields) == 2 and fields[0].endswith("%"):
                shares.append((float(fields[0][:-1]), fields[1]))
    shutil.rmtree(outdir)
    return shares or None


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if len(header) < 24 or header[:8] != b"\x89PNG\r\n\x1a\n":
        return 0, 0
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


# http.server's own command listens with a backlog of 5: with a dozen
# browsers opening connections at once the kernel drops their SYNs, and each
# retry costs a second. One Python process serves about one core's worth of
# requests, which a dozen browsers use up: SERVER_PROCESSES processes accept on
# the one socket.
SERVER_PROCESSES = 6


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

    server = Server(("127.0.0.1", port), functools.partial(Handler, directory=directory))
    for _ in range(SERVER_PROCESSES - 1):
        if os.fork() == 0:
            break
    server.serve_forever()


def ratio(ours, peer):
    return ours / peer if peer else 0


SIDES = (("ours", None), ("peer", ()), ("peer_no_delay", ("--javascript-delay", "0")))
SIDE_NAMES = {"ours": "qxwebkit-capture", "peer": "wkhtmltoimage", "peer_no_delay": "wkhtmltoimage --javascript-delay 0"}


# One run of each side over the same list at the same parallelism.
def measure(bench, pages, jobs):
    point = {"jobs": jobs}
    for side, extra in SIDES:
        run = bench.ours_batch(pages, jobs) if extra is None else bench.peer_batch(pages, jobs, extra)
        items = run["items"].values()
        point[side] = {"seconds": run["seconds"], "cpu_per_page": run["cpu"] / len(pages),
                       "failed": sum(item["status"] != 0 for item in items),
                       "bytes": [item["bytes"] for item in items]}
    return point


def median_of(runs, side, key):
    return statistics.median(run[side][key] for run in runs)


def summarise(runs, pages):
    summary = {"pages": pages, "jobs": runs[0]["jobs"], "runs": len(runs)}
    for side, _ in SIDES:
        summary[side] = {"seconds": median_of(runs, side, "seconds"),
                         "seconds_runs": [run[side]["seconds"] for run in runs],
                         "cpu_per_page": median_of(runs, side, "cpu_per_page"),
                         "failed": max(run[side]["failed"] for run in runs),
                         "bytes_median": statistics.median(runs[-1][side]["bytes"]),
                         "bytes_total": sum(runs[-1][side]["bytes"])}
    for side in ("peer", "peer_no_delay"):
        summary["ratio_" + side] = ratio(summary[side]["seconds"], summary["ours"]["seconds"])
        summary["cpu_ratio_" + side] = ratio(summary[side]["cpu_per_page"], summary["ours"]["cpu_per_page"])
    return summary


def draw_chart(path, curve, machine, pages):
    data = path + ".dat"
    with open(data, "w") as f:
        for point in curve:
            f.write("%d %.3f %.3f %.3f\n" % (point["jobs"], pages / point["ours"]["seconds"], pages / point["peer"]["seconds"],
                                            pages / point["peer_no_delay"]["seconds"]))
    xtics = ", ".join(str(point["jobs"]) for point in curve)
    script = """
set terminal svg size 760,520 dynamic font "DejaVu Sans,12" background "white"
set output '{out}'
set title "{pages} pages of the Qt reference, 1280 px wide, pages per second ({machine})"
set xlabel "jobs at once"
set ylabel "pages per second (log scale)"
set logscale xy 2
set xtics ({xtics})
set yrange [1:128]
set key below maxrows 3 width -4
set grid
plot '{data}' using 1:2 with linespoints lw 2 lc rgb "#1f77b4" pt 7 title "qxwebkit-capture --batch --jobs N", \\
     '{data}' using 1:3 with linespoints lw 2 lc rgb "#d62728" pt 5 title "wkhtmltoimage, xargs -P N, its defaults", \\
     '{data}' using 1:4 with linespoints lw 2 dt 2 lc rgb "#ff7f0e" pt 4 title "wkhtmltoimage, xargs -P N, --javascript-delay 0"
""".format(out=path, machine=machine, xtics=xtics, data=data, pages=pages)
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.unlink(data)


PDF_SIDES = ("ours_pdf", "peer_pdf", "peer_pdf_no_delay", "floor_pdf", "ours_png", "ours_png_small", "floor_png")
PDF_SIDE_NAMES = {"ours_pdf": "qxwebkit-capture PDF", "peer_pdf": "wkhtmltopdf",
                  "peer_pdf_no_delay": "wkhtmltopdf --javascript-delay 0", "floor_pdf": "floor PDF (QWebFrame::print)",
                  "ours_png": "qxwebkit-capture PNG", "ours_png_small": "qxwebkit-capture PNG --png-compression small",
                  "floor_png": "floor PNG (render, no encoding)"}


# One run of every PDF and floor side over the same list at the same parallelism.
def pdf_point(bench, pages, jobs):
    runs = {
        "ours_pdf": lambda: bench.ours_batch(pages, jobs, suffix="pdf", extra=bench.pdf_options()),
        "peer_pdf": lambda: bench.peer_pdf_batch(pages, jobs),
        "peer_pdf_no_delay": lambda: bench.peer_pdf_batch(pages, jobs, ("--javascript-delay", "0")),
        "floor_pdf": lambda: bench.floor_batch(pages, jobs, "pdf", PDF_VIEWPORT),
        "ours_png": lambda: bench.ours_batch(pages, jobs),
        "ours_png_small": lambda: bench.ours_batch(pages, jobs, extra=("--png-compression", "small")),
        "floor_png": lambda: bench.floor_batch(pages, jobs, "png"),
    }
    point = {"jobs": jobs, "pages": len(pages)}
    for side in PDF_SIDES:
        run = runs[side]()
        failed = run["failed"] if "failed" in run else sum(item["status"] != 0 for item in run["items"].values())
        point[side] = {"seconds": run["seconds"], "cpu_per_page": run["cpu"] / len(pages), "failed": failed,
                       "bytes": sum(item.get("bytes", 0) for item in run.get("items", {}).values())}
    return point


def pdf_summary(points):
    summary = {"jobs": points[0]["jobs"], "pages": points[0]["pages"], "runs": len(points)}
    for side in PDF_SIDES:
        summary[side] = {key: statistics.median(p[side][key] for p in points) for key in ("seconds", "cpu_per_page")}
        summary[side]["failed"] = max(p[side]["failed"] for p in points)
        summary[side]["bytes"] = points[-1][side]["bytes"]
    seconds = lambda side: summary[side]["seconds"]
    summary["ratios"] = {"peer_pdf/ours_pdf": ratio(seconds("peer_pdf"), seconds("ours_pdf")),
                         "peer_pdf_no_delay/ours_pdf": ratio(seconds("peer_pdf_no_delay"), seconds("ours_pdf")),
                         "ours_pdf/floor_pdf": ratio(seconds("ours_pdf"), seconds("floor_pdf")),
                         "ours_png/floor_png": ratio(seconds("ours_png"), seconds("floor_png")),
                         "ours_png_small/floor_png": ratio(seconds("ours_png_small"), seconds("floor_png"))}
    return summary


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return next((int(line.split()[1]) for line in info.splitlines() if line.startswith("Pages:")), 0)


def pdf_text(path, *extra):
    text = subprocess.run(["pdftotext", *extra, path, "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return " ".join(text.decode("utf-8", "replace").split())


def pdf_outline_entries(path):
    if not shutil.which("qpdf"):
        return None
    result = subprocess.run(["qpdf", "--json", "--json-key=outlines", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        items = json.loads(result.stdout)["outlines"]
    except (ValueError, KeyError):
        return 0
    count = lambda entries: sum(1 + count(entry["kids"]) for entry in entries)
    return count(items)


# Page counts and text, ours against wkhtmltopdf's defaults, page by page.
def pdf_agreement(bench, pages, jobs):
    ours = bench.ours_batch(pages, jobs, keep=True, suffix="pdf", extra=bench.pdf_options())
    peer = bench.peer_pdf_batch(pages, jobs, keep=True)
    rows = []
    for page in pages:
        a, b = ours["outputs"][page], peer["outputs"][page]
        if not (os.path.exists(a) and os.path.exists(b)):
            rows.append({"page": page, "written": [os.path.exists(a), os.path.exists(b)]})
            continue
        text_a, text_b = pdf_text(a), pdf_text(b)
        rows.append({"page": page, "written": [True, True], "pages": [pdf_pages(a), pdf_pages(b)],
                     "bytes": [os.path.getsize(a), os.path.getsize(b)], "same_text": text_a == text_b,
                     "same_words": sorted(text_a.split()) == sorted(text_b.split()),
                     "chars": [len(text_a), len(text_b)]})
    shutil.rmtree(ours["dir"])
    shutil.rmtree(peer["dir"])
    both = [row for row in rows if all(row["written"])]
    return {"rows": rows, "pages": len(rows), "both_written": len(both),
            "same_page_count": sum(row["pages"][0] == row["pages"][1] for row in both),
            "same_text": sum(row["same_text"] for row in both),
            "same_words": sum(row["same_words"] for row in both)}


# The PNG floor's pictures beside ours, pixel for pixel: a floor that painted
# less than the tool (a page laid out only as tall as the viewport) would be
# no floor.
def floor_agreement(bench, pages):
    ours = bench.ours_batch(pages, 1, keep=True)
    floor_dir = tempfile.mkdtemp(prefix="floor-keep-", dir=bench.work)
    listing = os.path.join(floor_dir, "list.txt")
    with open(listing, "w") as f:
        f.write("".join(bench.url(page) + "\n" for page in pages))
    subprocess.run([bench.floor, "keep", "%dx%d" % (WIDTH, VIEWPORT_HEIGHT), listing, floor_dir], env=bench.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    differing = []
    for i, page in enumerate(pages):
        result = bench.compare_pictures(ours["outputs"][page], os.path.join(floor_dir, "%d.png" % i))["compare"]
        if not result.get("same_size") or result.get("different_pixels"):
            differing.append({"page": page, "compare": result})
    shutil.rmtree(ours["dir"])
    shutil.rmtree(floor_dir)
    return {"pages": len(pages), "same_pixels": len(pages) - len(differing), "differing": differing}


# A header, a footer with page numbers and an outline, asked of both.
def pdf_features(bench, page):
    url = bench.url(page)
    result = {"page": page}
    for side, command in (
            ("ours", bench.capture_command(*bench.pdf_options("--header-left", "[title]", "--footer-center", "Page [page] of [pages]"))),
            # Without -q, so that it says what it refuses.
            ("peer", [a for a in bench.peer_pdf_command(("--header-left", "[title]", "--footer-center", "Page [page] of [topage]",
                                                         "--outline")) if a != "-q"])):
        out = os.path.join(bench.work, "features-%s.pdf" % side)
        run = subprocess.run(command + [url, out], env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        written = os.path.exists(out)
        pages = pdf_pages(out) if written else 0
        result[side] = {"status": run.returncode, "pages": pages,
                        "refusals": [line.strip() for line in run.stderr.splitlines() if "unpatched" in line],
                        "footer_on_every_page": written and all(
                            "Page %d of %d" % (n, pages) in pdf_text(out, "-f", str(n), "-l", str(n)) for n in range(1, pages + 1)),
                        "outline_entries": pdf_outline_entries(out) if written else 0}
        if written:
            os.unlink(out)
    return result


def pdf_main(bench, args, figures):
    every = bench.all_pages()
    large = [every[int(i * len(every) / args.pages)] for i in range(args.pages)]
    small = [large[int(i * len(large) / args.batch)] for i in range(args.batch)]
    figures["pages"] = {"large": large, "small": small}
    figures["small"] = {}
    for jobs in args.jobs:
        points = [pdf_point(bench, small, jobs) for _ in range(args.repeat)]
        figures["small"][jobs] = pdf_summary(points)
        print("%d pages, %d jobs: %s" % (len(small), jobs, ", ".join(
            "%s %.2f s" % (PDF_SIDE_NAMES[side], figures["small"][jobs][side]["seconds"]) for side in PDF_SIDES)), flush=True)
    full = args.jobs[-1]
    figures["large"] = pdf_summary([pdf_point(bench, large, full)])
    figures["agreement"] = pdf_agreement(bench, small, full)
    figures["agreement_large"] = {key: value for key, value in pdf_agreement(bench, large, full).items() if key != "rows"}
    figures["features"] = pdf_features(bench, "qtcore/qstring.html")
    figures["floor_agreement"] = floor_agreement(bench, small)


def pdf_report(figures):
    print("machine: %d cores, %s, %s, load %.1f before, %.1f after" %
          (figures["cores"], figures["cpu"], figures["date"], figures["load_before"][0], figures["load_after"][0]))
    print("wall time of one batch at the same parallelism (median), CPU seconds a page:")
    print("| batch | jobs | " + " | ".join(PDF_SIDE_NAMES[side] for side in PDF_SIDES) +
          " | wkhtmltopdf / ours | wkhtmltopdf -d 0 / ours | ours / floor, PDF | ours / floor, PNG | small PNG / floor |")
    print("|---|---:|" + "---:|" * (len(PDF_SIDES) + 5))
    summaries = [("%d pages, %d runs" % (s["pages"], s["runs"]), s) for s in figures["small"].values()]
    summaries.append(("%d pages, 1 run" % figures["large"]["pages"], figures["large"]))
    for name, s in summaries:
        r = s["ratios"]
        print("| %s | %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
            name, s["jobs"], " | ".join("%.2f s" % s[side]["seconds"] for side in PDF_SIDES), r["peer_pdf/ours_pdf"],
            r["peer_pdf_no_delay/ours_pdf"], r["ours_pdf/floor_pdf"], r["ours_png/floor_png"], r["ours_png_small/floor_png"]))
        print("| CPU s a page | | %s | | | | |" % " | ".join("%.3f" % s[side]["cpu_per_page"] for side in PDF_SIDES))
        print("| bytes | | %s | | | | |" % " | ".join("%d" % s[side]["bytes"] for side in PDF_SIDES))
        failed = {side: s[side]["failed"] for side in PDF_SIDES if s[side]["failed"]}
        if failed:
            print("  failed: %s" % json.dumps(failed))
    for key in ("agreement", "agreement_large"):
        a = figures[key]
        print("%s: %d pages, both written %d, same page count %d, same pdftotext text %d, same words %d" % (
            key, a["pages"], a["both_written"], a["same_page_count"], a["same_text"], a["same_words"]))
    for row in figures["agreement"]["rows"]:
        if not all(row["written"]) or row["pages"][0] != row["pages"][1] or not row["same_text"]:
            print("  %s" % json.dumps(row))
    print("features (header, footer 'Page N of M', outline) on %s: %s" % (figures["features"]["page"], json.dumps(
        {side: figures["features"][side] for side in ("ours", "peer")})))
    floor = figures["floor_agreement"]
    print("PNG floor's pictures equal to ours, pixel for pixel: %d of %d" % (floor["same_pixels"], floor["pages"]))
    for row in floor["differing"]:
        print("  %s" % json.dumps(row))


def main():
    args = parse_args()
    os.makedirs(args.results, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qxwebkit-capture-peer-")
    bench = Bench(args, work)
    cores = os.cpu_count() or 1
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "")
    figures = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "cores": cores, "cpu": model,
               "load_before": os.getloadavg(), "width": WIDTH, "quick": args.quick}
    if args.pdf:
        try:
            bench.start_server()
            pdf_main(bench, args, figures)
            figures["load_after"] = os.getloadavg()
        finally:
            bench.stop_server()
            shutil.rmtree(work, ignore_errors=True)
        with open(os.path.join(args.results, "capture_peer_pdf.json"), "w") as f:
            json.dump(figures, f, indent=1)
        pdf_report(figures)
        return
    try:
        bench.start_server()
        every = bench.all_pages()
        # Pages evenly spaced through the reference, less those that overflow
        # 1280 px: wkhtmltoimage widens those to 40,960 px, and one such
        # picture takes it about a minute and bounds its whole batch. Ours
        # are 1280 px wide exactly when the page does not overflow.
        wanted = int(args.pages * 1.2) + 1
        candidates = [every[int(i * len(every) / wanted)] for i in range(wanted)]
        probe = bench.ours_batch(candidates, cores)["items"]
        narrow = [page for page in candidates if probe[page]["status"] == 0 and probe[page]["width"] == WIDTH]
        widened = [page for page in candidates if probe[page]["width"] > WIDTH]
        large = narrow[:args.pages]
        small = [large[int(i * len(large) / args.batch)] for i in range(args.batch)]
        figures["pages"] = {"large": large, "small": small, "widened_left_out": widened}

        full = args.jobs[-1]
        curve = []
        for jobs in args.jobs:
            point = measure(bench, small, jobs)
            curve.append(point)
            print("%d pages, %2d jobs: %s" % (len(small), jobs, ", ".join(
                "%s %.2f s" % (SIDE_NAMES[side], point[side]["seconds"]) for side, _ in SIDES)), flush=True)
        figures["curve"] = curve
        # The two batches at full parallelism, the sides taking turns.
        runs = {"small": [curve[-1]], "large": []}
        for _ in range(args.repeat):
            if len(runs["small"]) < args.repeat:
                runs["small"].append(measure(bench, small, full))
            runs["large"].append(measure(bench, large, full))
        figures["batches"] = {name: summarise(runs[name], len(pages)) for name, pages in (("small", small), ("large", large))}
        figures["load_after_batches"] = os.getloadavg()
        if not args.quick:
            extra_figures(bench, args, figures, every, small, widened, cores)
        figures["load_after"] = os.getloadavg()
    finally:
        bench.stop_server()
        shutil.rmtree(work, ignore_errors=True)

    with open(os.path.join(args.results, "capture_peer.json"), "w") as f:
        json.dump(figures, f, indent=1)
    if not args.quick:
        draw_chart(args.chart, figures["curve"], "%d cores, shared with other builds" % cores, len(figures["pages"]["small"]))
    report(figures)


# The figures beyond throughput: where our time goes, start-up, pixel
# agreement, bytes and memory.
def extra_figures(bench, args, figures, every, small, widened, cores):
    figures["profile"] = {"small": profile(bench, small, cores), "large": profile(bench, figures["pages"]["large"], cores)}
    # One tiny local page: start-up, load and a 1280 x 100 picture.
    tiny = os.path.join(bench.work, "tiny.html")
    with open(tiny, "w") as f:
        f.write("<html><body>x</body></html>\n")
    out = os.path.join(bench.work, "tiny.png")
    tiny_runs = []
    for _ in range(5):
        cpu = children_cpu()
        bench.run_measured(bench.capture_command(tiny, out))
        tiny_runs.append(children_cpu() - cpu)
    figures["tiny_page_cpu"] = statistics.median(tiny_runs)

    # Pixel agreement of the small batch, ours against wkhtmltoimage's defaults.
    ours = bench.ours_batch(small, cores, keep=True)
    agreement = bench.peer_pictures(small, cores, lambda page, out: bench.compare_pictures(ours["outputs"][page], out))
    shutil.rmtree(ours["dir"])
    rows = [{"page": page, "ours": ours["items"][page], "peer": agreement[page],
             "compare": agreement[page].get("compare", {})} for page in small]
    figures["per_page"] = rows
    both = [r for r in rows if r["ours"]["status"] == 0 and r["peer"]["status"] == 0]
    complete = [r for r in both if r["compare"].get("same_size") and r["compare"].get("transparent_rows_b") == 0]
    figures["agreement"] = {
        "pages": len(rows), "both_written": len(both),
        "same_size": sum(bool(r["compare"].get("same_size")) for r in both),
        "peer_incomplete": sum(r["compare"].get("transparent_rows_b", 0) > 0 for r in both),
        "both_complete": len(complete),
        "identical": sum(r["compare"].get("different_pixels") == 0 for r in complete)}

    # Memory: the longest page (the tallest picture of the largest files),
    # and the page of the small batch closest to a tenth of its height. Each
    # is captured whole and as one viewport-sized rectangle: the page laid
    # out in full either way, so the difference is what the picture costs.
    largest = sorted(every, key=lambda p: os.path.getsize(os.path.join(args.docroot, p)))[-8:]
    heights = bench.ours_batch(largest, min(len(largest), cores))["items"]
    longest = max(largest, key=lambda p: heights[p]["height"])
    long_height = heights[longest]["height"]
    written = [r for r in rows if r["ours"]["status"] == 0 and r["ours"]["height"] > 0 and r["page"] != longest]
    if not long_height or not written:
        raise RuntimeError("qxwebkit-capture wrote none of the pages (see its report: %s)" %
                           json.dumps([r["ours"] for r in rows[:3]]))
    shorter = min(written, key=lambda r: abs(long_height / r["ours"]["height"] - 10))
    out = os.path.join(bench.work, "memory.png")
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
    peer_out = os.path.join(bench.work, "memory-peer.png")
    memory["longest"]["pictures"] = bench.peer_item(
        longest, peer_out, inspect=lambda picture: bench.compare_pictures(out, picture))["compare"]
    os.unlink(out)
    # The widened page whose picture of ours is the tallest, once each: it
    # takes wkhtmltoimage about a minute.
    if widened:
        page = max(widened, key=lambda p: heights.get(p, {}).get("height", 0) or 0)
        ours_item = bench.ours_batch([page], 1)["items"][page]
        peer_item = bench.peer_item(page, out)
        memory["widest"] = {"page": page, "ours_size": [ours_item["width"], ours_item["height"]],
                            "peer_size": [peer_item["width"], peer_item["height"]], "peer_bytes": peer_item["bytes"],
                            "ours": bench.peak(bench.capture_command(bench.url(page), out), out, 1),
                            "peer": bench.peak(bench.peer_command(bench.url(page), out), out, 1)}
    figures["memory"] = memory


def report(figures):
    print("machine: %d cores, %s, %s, load %.1f before, %.1f after" %
          (figures["cores"], figures["cpu"], figures["date"], figures["load_before"][0], figures["load_after"][0]))
    if figures.get("curve") and len(figures["curve"]) > 1:
        pages = len(figures["pages"]["small"])
        print("%d pages, pages per second against jobs:" % pages)
        print("| jobs | qxwebkit-capture | wkhtmltoimage | ratio | wkhtmltoimage --javascript-delay 0 | ratio |")
        print("|---:|---:|---:|---:|---:|---:|")
        for point in figures["curve"]:
            o, p, n = (pages / point[side]["seconds"] for side in ("ours", "peer", "peer_no_delay"))
            print("| %d | %.2f | %.2f | %.2f | %.2f | %.2f |" % (point["jobs"], o, p, o / p, n, o / n))
    print("wall time of one batch at the same parallelism (median of the runs), CPU seconds per page:")
    print("| batch | jobs | qxwebkit-capture | wkhtmltoimage | ratio | wkhtmltoimage --javascript-delay 0 | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name in ("small", "large"):
        b = figures["batches"][name]
        print("| %d pages, %d runs | %d | %.2f s | %.2f s | %.2f | %.2f s | %.2f |" %
              (b["pages"], b["runs"], b["jobs"], b["ours"]["seconds"], b["peer"]["seconds"], b["ratio_peer"],
               b["peer_no_delay"]["seconds"], b["ratio_peer_no_delay"]))
        print("| CPU s a page | | %.3f | %.3f | %.2f | %.3f | %.2f |" %
              (b["ours"]["cpu_per_page"], b["peer"]["cpu_per_page"], b["cpu_ratio_peer"],
               b["peer_no_delay"]["cpu_per_page"], b["cpu_ratio_peer_no_delay"]))
    for name in ("small", "large"):
        b = figures["batches"][name]
        print("%d pages: every run (s): %s; failed: %s; bytes a page (median): %s" % (b["pages"], "; ".join(
            "%s %s" % (side, ", ".join("%.2f" % x for x in b[side]["seconds_runs"])) for side, _ in SIDES),
            ", ".join("%s %d" % (side, b[side]["failed"]) for side, _ in SIDES),
            ", ".join("%s %.0f" % (side, b[side]["bytes_median"]) for side, _ in SIDES)))
    print("left out, widened by wkhtmltoimage: %s" % ", ".join(figures["pages"]["widened_left_out"]))
    if figures["quick"]:
        return
    for name in ("small", "large"):
        shares = figures["profile"][name]
        if shares:
            print("our CPU time by library (perf, %d pages, %d jobs): %s" % (
                len(figures["pages"][name]), figures["batches"][name]["jobs"],
                ", ".join("%s %.1f %%" % (library, share) for share, library in shares[:12])))
    print("one tiny local page, start-up included: %.3f CPU s" % figures["tiny_page_cpu"])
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
    if "widest" in m:
        w = m["widest"]
        print("widened page %s (ours %dx%d px, wkhtmltoimage %dx%d px, %d bytes): peak RSS ours %.0f MiB, "
              "wkhtmltoimage %.0f MiB, ratio %.3f" % (w["page"], *w["ours_size"], *w["peer_size"], w["peer_bytes"],
                                                    mib(w["ours"]), mib(w["peer"]), ratio(w["ours"]["rss_kib"], w["peer"]["rss_kib"])))
    print("longest page, ours (a) against wkhtmltoimage (b): %s" % json.dumps(longest["pictures"]))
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
