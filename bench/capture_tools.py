#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""qxwebkit-capture beside wkhtmltoimage on Qt's HTML reference, served on 127.0.0.1.

Measures, at one viewport width: batch throughput (ours with --batch --jobs N,
wkhtmltoimage run N at a time) for N = 1, 2, 4, ... up to the cores; the peak
resident memory of one capture of the longest page and of a page a tenth of its
length; output bytes; and on how many pages the two pictures agree pixel for
pixel. Every wkhtmltoimage picture is measured and deleted at once: on this
reference a single one can take gigabytes. Prints Markdown tables and draws the
throughput chart as SVG with gnuplot.
"""
import argparse
import concurrent.futures
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

WIDTH = 1280


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                             functools.partial(QuietHandler, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def pick_pages(root, count):
    pages = []
    for module in ('qtcore', 'qtgui', 'qtwidgets', 'qtnetwork'):
        folder = os.path.join(root, module)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            if name.endswith('.html'):
                path = os.path.join(folder, name)
                pages.append((os.path.getsize(path), module + '/' + name))
    pages.sort()
    if len(pages) < count:
        sys.exit('capture_tools: only %d pages under %s' % (len(pages), root))
    # Spread over the sizes, the longest included.
    return [pages[round(i * (len(pages) - 1) / (count - 1))][1] for i in range(count)]


def png_size(path):
    with open(path, 'rb') as file:
        head = file.read(24)
    if len(head) < 24 or head[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return struct.unpack('>II', head[16:24])


def peak_kib(command, env):
    """Runs command, returning its exit status and peak resident memory in KiB."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss


def ours_batch(tool, urls, jobs, folder, env):
    batch = os.path.join(folder, 'batch.txt')
    with open(batch, 'w') as file:
        for i, url in enumerate(urls):
            file.write('%s %s\n' % (url, os.path.join(folder, 'ours-%d.png' % i)))
    start = time.monotonic()
    result = subprocess.run([tool, '--size', '%dx800' % WIDTH, '--timeout', '120', '--batch', batch,
                             '--jobs', str(jobs), '--report', '-'],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seconds = time.monotonic() - start
    items = [json.loads(line) for line in result.stdout.splitlines() if line.strip()]
    written = [item for item in items if item['status'] == 0]
    size = sum(os.path.getsize(item['output']) for item in written)
    return seconds, len(written), size


def wk_one(url, out, env):
    subprocess.run(['wkhtmltoimage', '--quiet', '--width', str(WIDTH), '-f', 'png', url, out],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    if not os.path.exists(out):
        return None
    size = os.path.getsize(out)
    os.remove(out)
    return size


def wk_batch(urls, jobs, folder, env):
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        sizes = list(pool.map(lambda item: wk_one(item[1], os.path.join(folder, 'wk-%d.png' % item[0]), env),
                              enumerate(urls)))
    seconds = time.monotonic() - start
    written = [size for size in sizes if size is not None]
    return seconds, len(written), sum(written)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--tool', required=True, help='qxwebkit-capture')
    parser.add_argument('--compare', required=True, help='capture-compare')
    parser.add_argument('--docs', default='/usr/share/qt5/doc', help='qtbase5-doc-html root')
    parser.add_argument('--pages', type=int, default=48)
    parser.add_argument('--svg', help='where to draw the throughput chart')
    args = parser.parse_args()
    if not shutil.which('wkhtmltoimage'):
        sys.exit('capture_tools: wkhtmltoimage is not installed (scripts/bootstrap.sh installs it)')

    cores = os.cpu_count()
    jobs_list = []
    n = 1
    while n < cores:
        jobs_list.append(n)
        n *= 2
    jobs_list.append(cores)

    work = tempfile.mkdtemp(prefix='qxwebkit-capture-bench-')
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', XDG_CACHE_HOME=os.path.join(work, 'cache'),
               XDG_DATA_HOME=os.path.join(work, 'data'), XDG_CONFIG_HOME=os.path.join(work, 'config'),
               XDG_RUNTIME_DIR=os.path.join(work, 'runtime'))
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
    server = serve(args.docs)
    base = 'http://127.0.0.1:%d/' % server.server_address[1]
    pages = pick_pages(args.docs, args.pages)
    urls = [base + page for page in pages]
    print('machine: %d cores; %d pages of %s at %d px wide' % (cores, len(pages), args.docs, WIDTH))

    try:
        rows = []
        for jobs in jobs_list:
            ours = ours_batch(args.tool, urls, jobs, work, env)
            wk = wk_batch(urls, jobs, work, env)
            rows.append((jobs, ours, wk))
            print('jobs %d: ours %.2f pages/s (%d written), wkhtmltoimage %.2f pages/s (%d written)'
                  % (jobs, ours[1] / ours[0], ours[1], wk[1] / wk[0], wk[1]), flush=True)

        # Memory: the longest page, and the page nearest a tenth of its length.
        sizes = {page: os.path.getsize(os.path.join(args.docs, page)) for page in pages}
        longest = max(pages, key=sizes.get)
        tenth = min(pages, key=lambda page: abs(sizes[page] - sizes[longest] / 10))
        out = os.path.join(work, 'memory.png')
        memory = {}
        for page in (longest, tenth):
            _, memory[('ours', page)] = peak_kib([args.tool, '--size', '%dx800' % WIDTH, '--timeout', '120',
                                                  base + page, out], env)
            memory[('ours-size', page)] = png_size(out)
            os.remove(out)
        _, memory[('wk', longest)] = peak_kib(['wkhtmltoimage', '--quiet', '--width', str(WIDTH), '-f', 'png',
                                              base + longest, out], env)
        memory[('wk-size', longest)] = png_size(out) if os.path.exists(out) else None
        if os.path.exists(out):
            os.remove(out)

        # Pixel agreement, against our pictures of the last batch run.
        compared = agreed = 0
        for i, url in enumerate(urls):
            ours_png = os.path.join(work, 'ours-%d.png' % i)
            wk_png = os.path.join(work, 'wk-%d.png' % i)
            subprocess.run(['wkhtmltoimage', '--quiet', '--width', str(WIDTH), '-f', 'png', url, wk_png],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
            if os.path.exists(wk_png) and os.path.exists(ours_png):
                if png_size(wk_png) == png_size(ours_png):
                    compared += 1
                    agreed += subprocess.run([args.compare, ours_png, wk_png], stdout=subprocess.DEVNULL).returncode == 0
            for path in (wk_png, ours_png):
                if os.path.exists(path):
                    os.remove(path)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print('| jobs | qxwebkit-capture pages/s | wkhtmltoimage pages/s | ratio |')
    print('|---:|---:|---:|---:|')
    for jobs, ours, wk in rows:
        print('| %d | %.2f | %.2f | %.2f |' % (jobs, ours[1] / ours[0], wk[1] / wk[0], (ours[1] / ours[0]) / (wk[1] / wk[0])))
    jobs, ours, wk = rows[-1]
    print()
    print('| figure | qxwebkit-capture | wkhtmltoimage | ratio |')
    print('|---|---:|---:|---:|')
    print('| pictures written of %d | %d | %d | |' % (len(urls), ours[1], wk[1]))
    print('| output bytes, all pages | %d | %d | %.3f |' % (ours[2], wk[2], ours[2] / max(1, wk[2])))
    print('| peak RSS, %s (%s), KiB | %d | %d | %.2f |'
          % (longest, 'x'.join(map(str, memory[('ours-size', longest)] or ())), memory[('ours', longest)],
             memory[('wk', longest)], memory[('ours', longest)] / memory[('wk', longest)]))
    print('| peak RSS, %s (%s), KiB | %d | | |'
          % (tenth, 'x'.join(map(str, memory[('ours-size', tenth)] or ())), memory[('ours', tenth)]))
    print('| wkhtmltoimage picture of %s | | %s | |'
          % (longest, 'x'.join(map(str, memory[('wk-size', longest)] or ()))))
    print('| pages of the same size in both | %d | | |' % compared)
    print('| of those, the same pixels | %d | | |' % agreed)

    if args.svg:
        data = os.path.join(tempfile.gettempdir(), 'capture-throughput-%d.dat' % os.getpid())
        with open(data, 'w') as file:
            for jobs, ours, wk in rows:
                file.write('%d %.3f %.3f\n' % (jobs, ours[1] / ours[0], wk[1] / wk[0]))
        script = ('set terminal svg size 640,400 dynamic font "sans,12"\n'
                  'set output "%s"\n'
                  'set title "Pages per second on Qt\'s reference, %d px wide (%d pages)"\n'
                  'set xlabel "jobs at once"\nset ylabel "pages per second"\n'
                  'set key left top\nset grid\nset logscale x 2\nset yrange [0:*]\n'
                  'plot "%s" using 1:2 with linespoints title "qxwebkit-capture --jobs N", '
                  '"%s" using 1:3 with linespoints title "wkhtmltoimage, N at a time"\n'
                  % (args.svg, WIDTH, len(urls), data, data))
        subprocess.run(['gnuplot'], input=script, text=True, check=True)
        os.remove(data)


if __name__ == '__main__':
    main()
