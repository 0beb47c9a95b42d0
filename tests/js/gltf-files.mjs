// The glTF files of every example (one per material of the FBX example) and
// of every made case, checked by Khronos' glTF-Validator or read back with
// three.js's GLTFLoader in headless Chromium.
//
//   node gltf-files.mjs validate|three TOOL GLTF_CASES EXAMPLES OUT
//
// TOOL converts EXAMPLES with --gltf and --json into OUT/examples; GLTF_CASES
// writes the made cases into OUT/cases. "validate": 0 errors and 0 warnings
// for each file (infos are listed). "three": each file loaded in the page
// gltf-check.html, which compares every material value and texture slot with
// what docs/tool.md's mapping makes of the built material's parameters.
// Exit code 0 when every file passes, 1 when one fails, 2 for a bad call.

import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [mode, tool, casesTool, examples, out] = process.argv.slice(2);
if (!['validate', 'three'].includes(mode) || !out) {
  console.error('usage: node gltf-files.mjs validate|three TOOL GLTF_CASES EXAMPLES OUT');
  process.exit(2);
}
if (!existsSync(join(here, 'node_modules', 'gltf-validator')) || !existsSync(join(here, 'node_modules', 'three'))) {
  console.error(`gltf-files: ${join(here, 'node_modules')} lacks gltf-validator or three: run scripts/bootstrap.sh`);
  process.exit(1);
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  if (result.status !== 0) {
    console.error(`gltf-files: ${command} ${args.join(' ')} exited with ${result.status}\n${result.stderr}`);
    process.exit(1);
  }
  return result;
}

// The files and, per file, the built material's parameters and mappings.
function makeFiles() {
  rmSync(out, { recursive: true, force: true });
  const exampleDir = join(out, 'examples');
  const casesDir = join(out, 'cases');
  mkdirSync(exampleDir, { recursive: true });
  run(tool, ['convert', '--quiet', '--gltf', exampleDir, '--json', join(exampleDir, 'reports') + sep, examples]);
  run(casesTool, [casesDir]);
  const entries = [];
  for (const name of readdirSync(join(exampleDir, 'reports')).sort()) {
    const report = JSON.parse(readFileSync(join(exampleDir, 'reports', name), 'utf8'));
    if (!report.gltf || !report.gltf.path) {
      console.error(`gltf-files: ${report.file}: no glTF file: ${report.gltf && report.gltf.error}`);
      process.exit(1);
    }
    entries.push({
      name: report.file,
      path: resolve(report.gltf.path),
      parameters: report.build.parameters,
      mappings: exampleMappings(report),
      notCarried: report.gltf.notCarried,
      materialName: null,
    });
  }
  for (const entry of JSON.parse(readFileSync(join(casesDir, 'cases.json'), 'utf8')))
    entries.push({ ...entry, path: resolve(casesDir, entry.file) });
  return entries;
}

// The examples' textures all carry the same mapping values; the check knows
// that mapping only, and says so when a report holds another.
const usualMapping = { Offset_U: '0', Offset_V: '-1', Scale_U: '1', Scale_V: '1', Angle: '0',
                       Repeat_U: 'true', Repeat_V: 'true', Flip_U: 'false', Flip_V: 'false' };
function exampleMappings(report) {
  report.textureMappingNames.forEach((names, i) => {
    names.forEach((name, k) => {
      if (usualMapping[name] !== report.textureMappingValues[i][k]) {
        console.error(`gltf-files: ${report.file}: texture ${i} has ${name} ${report.textureMappingValues[i][k]}; ` +
                      'the check knows only the usual mapping');
        process.exit(1);
      }
    });
  });
  return {};
}

async function validate(entries) {
  const { default: validator } = await import('gltf-validator');
  let failed = 0;
  for (const entry of entries) {
    const report = await validator.validateBytes(new Uint8Array(readFileSync(entry.path)), {
      uri: entry.path,
      maxIssues: 0,
      externalResourceFunction: (uri) => Promise.reject(new Error(`a self-contained file asks for ${uri}`)),
    });
    const { numErrors, numWarnings, numInfos } = report.issues;
    const bad = numErrors > 0 || numWarnings > 0;
    failed += bad ? 1 : 0;
    console.log(`${bad ? 'FAIL' : 'ok  '} ${entry.name}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos`);
    for (const message of report.issues.messages)
      console.log(`    ${['error', 'warning', 'info', 'hint'][message.severity]} ${message.code} ${message.pointer ?? ''}`);
  }
  return failed;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.json': 'application/json',
                '.glb': 'model/gltf-binary' };

async function three(entries) {
  // The page, three.js and the files over loopback: modules need http.
  const roots = { '/page/': here, '/three/': join(here, 'node_modules', 'three'), '/files/': resolve(out) };
  let resolveResult;
  const result = new Promise((r) => { resolveResult = r; });
  const manifest = entries.map((entry) => ({ ...entry, url: '/files/' + relative(resolve(out), entry.path).split(sep).map(encodeURIComponent).join('/') }));
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method === 'POST' && url.pathname === '/result') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => { response.end('ok'); resolveResult(JSON.parse(body)); });
      return;
    }
    if (url.pathname === '/manifest.json') {
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify(manifest));
      return;
    }
    const root = Object.keys(roots).find((prefix) => url.pathname.startsWith(prefix));
    const path = root && normalize(join(roots[root], decodeURIComponent(url.pathname.slice(root.length))));
    if (!root || !path.startsWith(roots[root]) || !existsSync(path)) {
      response.statusCode = 404;
      response.end();
      return;
    }
    response.setHeader('Content-Type', types[extname(path)] ?? 'application/octet-stream');
    response.end(readFileSync(path));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const profile = mkdtempSync(join(tmpdir(), 'tavorin-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
                 '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = spawn(process.env.CHROMIUM ?? '/usr/bin/chromium',
                        [...flags, `http://127.0.0.1:${server.address().port}/page/gltf-check.html`],
                        { stdio: 'ignore', detached: true });
  const exited = new Promise((r) => browser.on('exit', r));
  const timer = setTimeout(() => resolveResult({ error: 'the page sent no result within 120 s' }), 120000);
  const answer = await result;
  clearTimeout(timer);
  // The browser and its helper processes: its own process group.
  try { process.kill(-browser.pid, 'SIGTERM'); } catch { /* gone already */ }
  await exited;
  server.close();
  for (let attempt = 0; attempt < 50 && existsSync(profile); ++attempt) {
    try {
      rmSync(profile, { recursive: true, force: true });
    } catch {
      await new Promise((r) => setTimeout(r, 100));  // a helper still writing as it exits
    }
  }
  if (answer.error) {
    console.log(`FAIL the page: ${answer.error}`);
    return 1;
  }
  let failed = 0;
  // three.js's picture of each file, to look at.
  mkdirSync(join(out, 'three'), { recursive: true });
  answer.files.forEach((file, i) => {
    if (file.picture && file.picture.startsWith('data:image/png;base64,'))
      writeFileSync(join(out, 'three', `${String(i).padStart(2, '0')}-${file.name.replace(/[^A-Za-z0-9_.-]+/g, '_')}.png`),
                    Buffer.from(file.picture.slice('data:image/png;base64,'.length), 'base64'));
  });
  for (const file of answer.files) {
    failed += file.failures.length ? 1 : 0;
    console.log(`${file.failures.length ? 'FAIL' : 'ok  '} ${file.name}: ${file.checks} values and slots`);
    for (const failure of file.failures) console.log(`    ${failure}`);
  }
  if (answer.files.length !== entries.length) {
    console.log(`FAIL the page checked ${answer.files.length} of ${entries.length} files`);
    return 1;
  }
  for (const message of answer.console ?? []) console.log(`    console: ${message}`);
  return failed + (answer.console?.length ? 1 : 0);
}

const entries = makeFiles();
const failed = mode === 'validate' ? await validate(entries) : await three(entries);
console.log(`${entries.length - Math.min(failed, entries.length)} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
