#!/usr/bin/env python3
"""Swatches next to three.js, an independent renderer of the same materials.

Has the tool write the swatch and the .glb file of every example (one per
material of the FBX scene) and the probe writer those of the probe
materials, serves them with three.js (tests/js/node_modules) over 127.0.0.1,
renders each .glb in headless Chromium (WebGL through SwiftShader) under a
three.js copy of the swatch's scene (three/compare.mjs), and compares: on the
sphere the mean absolute difference is at most TOLERANCE sRGB levels in each
channel. Writes the side-by-side page (swatch, three.js, difference x 8) and
a screenshot of it into OUT.

    ThreeCompareTest.py TOOL PROBE_WRITER EXAMPLES NODE_MODULES OUT

Exit code 0 when every case agrees, 1 when one does not, 77 (skipped) when
Chromium or three.js is not installed and CI is not set.
"""

import base64
import functools
import html
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from HtmlBrowserTest import Browser  # noqa: E402

# Mean absolute difference on the sphere, sRGB levels, per channel. The two
# renderers share the model but not its integration: three.js prefilters the
# environment into a cube map whose roughest level stands in for the exact
# irradiance, fits its GGX albedo and sheen albedo with small tables or
# formulas, samples textures with mipmaps, and lights with a point where the
# swatch's key light is a small sphere.
TOLERANCE = 4.0

PAGE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'three')


class Handler(http.server.SimpleHTTPRequestHandler):
    """/three/ from node_modules/three, /cases/ from the work folder, the rest from three/."""

    roots = {}

    def translate_path(self, path):
        path = urllib.parse.unquote(path.split('?', 1)[0].split('#', 1)[0])
        for prefix, root in self.roots.items():
            if path.startswith(prefix):
                relative = os.path.normpath(path[len(prefix):]).lstrip('/')
                if relative.startswith('..'):
                    return os.path.join(root, 'nothing-here')
                return os.path.join(root, relative)
        return os.path.join(PAGE_DIR, os.path.normpath(path).lstrip('/'))

    def log_message(self, *args):
        pass


def side_by_side(results, tolerance):
    rows = []
    for r in results:
        if 'error' in r:
            rows.append('<tr><th>%s</th><td colspan="4">%s</td></tr>' % (html.escape(r['name']),
                                                                       html.escape(r['error'])))
            continue
        mean = ', '.join('%.2f' % v for v in r['meanDifference'])
        ok = max(r['meanDifference']) <= tolerance
        rows.append('<tr><th>%s</th><td><img src="%s" alt="swatch"></td><td><img src="%s" alt="three.js"></td>'
                    '<td><img src="%s" alt="difference"></td><td class="%s">%s<br>largest %d</td></tr>' % (
                        html.escape(r['name']), r['swatch'], r['three'], r['difference'],
                        'ok' if ok else 'fail', mean, r['largestDifference']))
    return ('<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Swatches and three.js</title>'
            '<style>body{font-family:sans-serif;margin:16px}td,th{padding:4px;text-align:left;vertical-align:middle}'
            '.fail{color:#b00;font-weight:bold}img{display:block}</style></head><body>'
            '<h1>Swatches next to three.js</h1><p>Per material: the swatch, three.js rendering the .glb file '
            'under a copy of the swatch scene, their difference times 8 (the sphere only), and the mean '
            'absolute difference on the sphere in sRGB levels (R, G, B; at most %.0f).</p>'
            '<table><tr><th>material</th><th>swatch</th><th>three.js</th><th>difference x 8</th>'
            '<th>mean difference</th></tr>%s</table></body></html>' % (tolerance, ''.join(rows)))


def main():
    tool, probe_writer, examples, node_modules, out = sys.argv[1:6]
    chromium = shutil.which('chromium')
    three = os.path.join(node_modules, 'three', 'build', 'three.module.js')
    if not chromium or not os.path.isfile(three):
        print('chromium or three.js is not installed (scripts/bootstrap.sh installs them)')
        return 1 if os.environ.get('CI') else 77

    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='tavorin-three-')
    server = None
    try:
        cases_dir = os.path.join(work, 'cases')
        os.makedirs(cases_dir)
        run = subprocess.run([tool, 'convert', '--quiet', '--no-progress', '--swatch', cases_dir,
                              '--gltf', cases_dir, examples], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=120)
        if run.returncode not in (0, 1):
            print('the tool failed (%d):\n%s' % (run.returncode, run.stderr.decode(errors='replace')))
            return 1
        probes = subprocess.run([probe_writer, cases_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=60)
        if probes.returncode != 0:
            print('the probe writer failed:\n' + probes.stderr.decode(errors='replace'))
            return 1
        names = sorted(n[:-4] for n in os.listdir(cases_dir) if n.endswith('.glb'))
        cases = [{'name': n, 'glb': n + '.glb', 'png': n + '.png'} for n in names
                 if os.path.isfile(os.path.join(cases_dir, n + '.png'))]
        with open(os.path.join(cases_dir, 'cases.json'), 'w') as f:
            json.dump(cases, f)

        Handler.roots = {'/three/': os.path.join(node_modules, 'three'), '/cases/': cases_dir}
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = 'http://127.0.0.1:%d/compare.html' % server.server_address[1]

        flags = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                 '--ignore-gpu-blocklist']
        browser = Browser(chromium, os.path.join(work, 'profile'), flags)
        try:
            target = browser.call('Target.createTarget', {'url': 'about:blank'})['targetId']
            session = browser.call('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
            browser.call('Page.enable', session=session)
            browser.call('Page.navigate', {'url': url}, session=session)
            browser.wait_for('Page.loadEventFired')
            done = browser.call('Runtime.evaluate', {
                'expression': 'new Promise(r => { const t = setInterval(() => { if (window.finished) '
                              '{ clearInterval(t); r(JSON.stringify(window.results)); } }, 100); })',
                'awaitPromise': True, 'returnByValue': True, 'timeout': 240000}, session=session)
            results = json.loads(done['result']['value'])
            for r in results:
                png = os.path.join(cases_dir, r['name'] + '.png')
                if os.path.isfile(png):
                    with open(png, 'rb') as f:
                        r['swatch'] = 'data:image/png;base64,' + base64.b64encode(f.read()).decode()
            page = os.path.join(out, 'index.html')
            with open(page + '.tmp', 'w', encoding='utf-8') as f:
                f.write(side_by_side(results, TOLERANCE))
            os.replace(page + '.tmp', page)
            browser.call('Emulation.setDeviceMetricsOverride', {'width': 1200, 'height': 800,
                                                                'deviceScaleFactor': 1, 'mobile': False},
                         session=session)
            browser.call('Page.navigate', {'url': 'file://' + os.path.abspath(page)}, session=session)
            browser.wait_for('Page.loadEventFired')
            metrics = browser.call('Page.getLayoutMetrics', session=session)
            height = int(min(metrics['cssContentSize']['height'], 16000))
            shot = browser.call('Page.captureScreenshot', {
                'format': 'png', 'captureBeyondViewport': True,
                'clip': {'x': 0, 'y': 0, 'width': 1200, 'height': height, 'scale': 1}}, session=session)
            with open(os.path.join(out, 'screenshot.png'), 'wb') as f:
                f.write(base64.b64decode(shot['data']))
        finally:
            browser.close()

        failures = 0
        print('%-28s %s' % ('material', 'mean |difference| on the sphere (R, G, B), largest, mean signed'))
        for r in results:
            if 'error' in r:
                print('FAIL  %-22s %s' % (r['name'], r['error']))
                failures += 1
                continue
            ok = max(r['meanDifference']) <= TOLERANCE
            failures += not ok
            print('%s  %-22s %s   %3d   (three.js - swatch: %s)' % (
                'ok  ' if ok else 'FAIL', r['name'], ' '.join('%5.2f' % v for v in r['meanDifference']),
                r['largestDifference'], ' '.join('%+5.2f' % v for v in r['meanSigned'])))
        expected = len(cases)
        if len(results) != expected or expected < 10:
            print('FAIL  %d results for %d cases' % (len(results), expected))
            failures += 1
        print('page: ' + os.path.join(out, 'index.html'))
        return 1 if failures else 0
    finally:
        if server:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
