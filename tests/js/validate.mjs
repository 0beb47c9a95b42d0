// Runs Khronos' glTF-Validator on each .glb named on the command line (or
// found in the folders named) and prints one line per file, with every
// message below; exits 1 when any file has an error or a warning.
//   node tests/js/validate.mjs FILE_OR_FOLDER...
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import validator from 'gltf-validator';

function filesOf(argument) {
  if (!statSync(argument).isDirectory()) return [argument];
  return readdirSync(argument).filter((name) => name.endsWith('.glb')).sort().map((name) => join(argument, name));
}

const files = process.argv.slice(2).flatMap(filesOf);
if (files.length === 0) {
  console.error('validate: no .glb files');
  process.exit(2);
}
let failed = 0;
for (const file of files) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), {
    uri: file,
    maxIssues: 0,
    // A self-contained file: nothing outside it may be asked for.
    externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri}`)),
  });
  const { numErrors, numWarnings, numInfos, numHints } = report.issues;
  const bad = numErrors > 0 || numWarnings > 0;
  if (bad) ++failed;
  console.log(`${bad ? 'FAIL' : 'ok  '} ${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ` +
              `${numHints} hints; extensions ${(report.info?.extensionsUsed ?? []).join(', ') || 'none'}`);
  for (const message of report.issues.messages) {
    const severity = ['error', 'warning', 'info', 'hint'][message.severity] ?? message.severity;
    console.log(`    ${severity} ${message.code} ${message.pointer ?? ''}: ${message.message}`);
  }
}
console.log(`${files.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
