// Loads every file of /manifest.json with three.js's GLTFLoader, renders it
// once, and compares each material value and texture slot with what the
// mapping of docs/tool.md ("How each parameter is carried") makes of the
// built material's parameters. This is the mapping written again from the
// table, apart from the writer. Posts the outcome to /result.

import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';

const consoleErrors = [];
const originalError = console.error;
console.error = (...args) => { consoleErrors.push(args.join(' ')); originalError(...args); };
window.addEventListener('error', (event) => consoleErrors.push(String(event.message)));

// The model's defaults (docs/host-stand-in.md).
const defaults = {
  albedo: [0.8, 0.8, 0.8], metallic: 0, roughness: 0.5, transparency: 0, translucency: 0, anisotropy: 0,
  anisotropyRotation: 0, sheen: 0, cutoutOpacity: 1, flakeCoverage: 0, flakeColor: [1, 1, 1], flakeSize: 0.5,
  flakeRoughness: 0.3, clearcoat: 0, clearcoatRoughness: 0.03, specular: 0.5, specularTint: [1, 1, 1],
  thinWalled: 0, ior: 1.5, attenuationDistance: 1, attenuationColor: [1, 1, 1], subsurfaceColor: [1, 1, 1],
  emissionColor: [1, 1, 1], emissionValue: 0, emissionMode: 0, emissionEnergyNormalization: 0,
  normal: [0.5, 0.5, 1], sheenColor: [1, 1, 1], sheenRoughness: 0.3, subsurfaceAnisotropy: 0,
};
const noCounterpart = ['translucency', 'flakeCoverage', 'flakeColor', 'flakeSize', 'flakeRoughness', 'subsurfaceColor',
                       'subsurfaceAnisotropy', 'emissionMode', 'emissionEnergyNormalization'];
const usualMapping = { Offset_U: 0, Offset_V: -1, Scale_U: 1, Scale_V: 1, Angle: 0,
                       Repeat_U: true, Repeat_V: true, Flip_U: false, Flip_V: false };

const clamp = (x, low, high) => Math.min(Math.max(x, low), high);
const degrees = (d) => { const r = d - 360 * Math.round(d / 360); return r * Math.PI / 180; };

function expectations(entry) {
  const byName = Object.fromEntries(entry.parameters.map((p) => [p.name, p]));
  const value = (name) => {
    const v = byName[name].value;
    if (Array.isArray(v)) return v.map((c, i) => (c === null ? defaults[name][i] : c));
    return v === null ? defaults[name] : v;
  };
  const textured = (name) => Boolean(byName[name].texture && byName[name].texture.readable);
  const mappingOf = (name) => {
    const m = { ...usualMapping, ...(entry.mappings[name] ?? {}) };
    const wrap = (repeat, flip) => (flip ? THREE.MirroredRepeatWrapping : repeat ? THREE.RepeatWrapping : THREE.ClampToEdgeWrapping);
    const wrapS = wrap(m.Repeat_U, m.Flip_U), wrapT = wrap(m.Repeat_V, m.Flip_V);
    const reduce = (o, w) => {
      if (w === THREE.ClampToEdgeWrapping) return o;
      const period = w === THREE.MirroredRepeatWrapping ? 2 : 1;
      return o - period * Math.floor(o / period);
    };
    return { wrapS, wrapT, offset: [reduce(m.Offset_U, wrapS), reduce(m.Offset_V, wrapT)], repeat: [m.Scale_U, m.Scale_V],
             rotation: degrees(m.Angle) };
  };
  // A slot holds a texture made of the first textured of `names`, laid as it is.
  const slot = (names) => { const first = names.find(textured); return first ? mappingOf(first) : null; };

  const e = { values: {}, slots: {} };
  const albedo = value('albedo').map((c) => clamp(c, 0, 1));
  const opacity = clamp(value('cutoutOpacity'), 0, 1);
  e.values.color = textured('albedo') ? [1, 1, 1] : albedo;
  e.values.opacity = textured('cutoutOpacity') ? 1 : opacity;
  e.values.alphaTest = textured('cutoutOpacity') ? 0.5 : 0;
  e.values.transparent = !textured('cutoutOpacity') && opacity < 1;
  e.slots.map = slot(['albedo', 'cutoutOpacity']);
  e.values.metalness = textured('metallic') ? 1 : clamp(value('metallic'), 0, 1);
  e.values.roughness = textured('roughness') ? 1 : clamp(value('roughness'), 0, 1);
  e.slots.metalnessMap = e.slots.roughnessMap = slot(['metallic', 'roughness']);

  const emission = value('emissionColor').map((c) => (textured('emissionColor') ? 1 : Math.max(c, 0)) *
                                                   (textured('emissionValue') ? 1 : Math.max(value('emissionValue'), 0)));
  const largest = Math.max(...emission);
  const strength = Math.max(largest, 1);
  e.values.emissive = largest > 0 ? emission.map((c) => c / strength) : [0, 0, 0];
  e.values.emissiveIntensity = largest > 0 ? strength : 1;
  e.slots.emissiveMap = largest > 0 ? slot(['emissionColor', 'emissionValue']) : null;

  const ior = Math.max(value('ior'), 1);
  e.values.ior = ior;
  const iorF0 = ((ior - 1) / (ior + 1)) ** 2;
  if (iorF0 > 0) {
    const specular = textured('specular') ? 1 : Math.max(value('specular'), 0);
    e.values.specularColor = value('specularTint').map((c) => (textured('specularTint') ? 1 : Math.max(c, 0)) * specular * 0.08 / iorF0);
    e.slots.specularColorMap = slot(['specularTint', 'specular']);
  } else {
    e.values.specularColor = [1, 1, 1];
    e.slots.specularColorMap = null;
  }
  e.values.specularIntensity = 1;

  const thin = value('thinWalled') !== 0;
  e.values.side = thin ? THREE.DoubleSide : THREE.FrontSide;
  const transparency = clamp(value('transparency'), 0, 1);
  const transmitting = textured('transparency') || transparency > 0;
  e.values.transmission = transmitting ? (textured('transparency') ? 1 : transparency) : 0;
  e.slots.transmissionMap = transmitting ? slot(['transparency']) : null;
  if (transmitting) {
    e.values.thickness = thin ? 0 : 2;
    const distance = value('attenuationDistance');
    e.values.attenuationDistance = thin || !(distance > 0) ? Infinity : distance;
    e.values.attenuationColor = thin ? [1, 1, 1] : value('attenuationColor').map((c) => clamp(c, 0, 1));
  }

  const clearcoat = clamp(value('clearcoat'), 0, 1);
  const coated = textured('clearcoat') || clearcoat > 0;
  e.values.clearcoat = coated ? (textured('clearcoat') ? 1 : clearcoat) : 0;
  e.slots.clearcoatMap = coated ? slot(['clearcoat']) : null;
  if (coated) {
    e.values.clearcoatRoughness = textured('clearcoatRoughness') ? 1 : clamp(value('clearcoatRoughness'), 0, 1);
    e.slots.clearcoatRoughnessMap = slot(['clearcoatRoughness']);
  }

  const sheen = value('sheenColor').map((c) => (textured('sheenColor') ? 1 : clamp(c, 0, 1)) *
                                              (textured('sheen') ? 1 : clamp(value('sheen'), 0, 1)));
  const sheened = Math.max(...sheen) > 0;
  e.values.sheen = sheened ? 1 : 0;
  e.slots.sheenColorMap = sheened ? slot(['sheenColor', 'sheen']) : null;
  if (sheened) {
    e.values.sheenColor = sheen;
    e.values.sheenRoughness = textured('sheenRoughness') ? 1 : clamp(value('sheenRoughness'), 0, 1);
    e.slots.sheenRoughnessMap = slot(['sheenRoughness']);
  }

  const anisotropy = clamp(value('anisotropy'), -1, 1);
  const stretched = textured('anisotropy') || anisotropy !== 0;
  e.values.anisotropy = stretched ? (textured('anisotropy') ? 1 : Math.abs(anisotropy)) : 0;
  e.slots.anisotropyMap = stretched ? slot(['anisotropy']) : null;
  if (stretched) {
    let rotation = degrees(value('anisotropyRotation'));
    if (!textured('anisotropy') && anisotropy < 0) {
      rotation += Math.PI / 2;
      rotation -= 2 * Math.PI * Math.round(rotation / (2 * Math.PI));
    }
    e.values.anisotropyRotation = rotation;
  }
  e.slots.normalMap = slot(['normal']);

  e.extras = Object.fromEntries(noCounterpart.map((name) => [name, value(name)]));
  return e;
}

const physicalDefaults = new THREE.MeshPhysicalMaterial();

function near(a, b) {
  if (a === b) return true;
  return typeof a === 'number' && typeof b === 'number' && Math.abs(a - b) <= 2e-6 * Math.max(1, Math.abs(b));
}

function compare(material, e, entry, failures) {
  let checks = 0;
  const check = (what, actual, expected) => {
    ++checks;
    const a = Array.isArray(expected) ? actual : [actual];
    const x = Array.isArray(expected) ? expected : [expected];
    if (a.length !== x.length || !a.every((v, i) => near(v, x[i])))
      failures.push(`${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  };
  const property = (name) => (name in material ? material[name] : physicalDefaults[name]);
  for (const [name, expected] of Object.entries(e.values)) {
    const actual = property(name);
    check(name, actual instanceof THREE.Color ? [actual.r, actual.g, actual.b] : actual, expected);
  }
  for (const [name, mapping] of Object.entries(e.slots)) {
    const texture = property(name);
    check(`${name} present`, Boolean(texture), Boolean(mapping));
    if (!texture || !mapping) continue;
    check(`${name} wrapS`, texture.wrapS, mapping.wrapS);
    check(`${name} wrapT`, texture.wrapT, mapping.wrapT);
    check(`${name} offset`, [texture.offset.x, texture.offset.y], mapping.offset);
    check(`${name} repeat`, [texture.repeat.x, texture.repeat.y], mapping.repeat);
    check(`${name} rotation`, texture.rotation, mapping.rotation);
    check(`${name} image`, Boolean(texture.image && texture.image.width > 0), true);
  }
  const kept = material.userData.qzpbr ?? {};
  for (const [name, expected] of Object.entries(e.extras)) check(`extras.qzpbr.${name}`, kept[name], expected);
  check('extras.notCarried', material.userData.notCarried ?? [], entry.notCarried);
  if (entry.materialName !== null) check('name', material.name, entry.materialName);
  return checks;
}

async function main() {
  const manifest = await (await fetch('/manifest.json')).json();
  const renderer = new THREE.WebGLRenderer({ canvas: document.getElementById('view'), preserveDrawingBuffer: true });
  renderer.setSize(256, 256, false);
  const environment = new THREE.PMREMGenerator(renderer).fromScene(new RoomEnvironment(), 0.04).texture;
  const camera = new THREE.PerspectiveCamera(40, 1, 0.1, 10);
  camera.position.set(0, 0, 3.5);
  const loader = new GLTFLoader();
  const files = [];
  for (const entry of manifest) {
    const failures = [];
    let checks = 0;
    let picture = null;
    try {
      const bytes = await (await fetch(entry.url)).arrayBuffer();
      const gltf = await loader.parseAsync(bytes, '');
      const meshes = [];
      gltf.scene.traverse((object) => { if (object.isMesh) meshes.push(object); });
      checks += 1;
      if (meshes.length !== 1) failures.push(`${meshes.length} meshes, expected 1`);
      const mesh = meshes[0];
      const attributes = mesh.geometry.attributes;
      for (const name of ['position', 'normal', 'tangent', 'uv']) {
        ++checks;
        if (!attributes[name]) failures.push(`no ${name} attribute`);
      }
      checks += compare(mesh.material, expectations(entry), entry, failures);
      // A picture of it, to look at: lit by a room, over grey.
      const scene = new THREE.Scene();
      scene.background = new THREE.Color(0.5, 0.5, 0.5);
      scene.environment = environment;
      scene.add(gltf.scene);
      const light = new THREE.DirectionalLight(0xffffff, 2);
      light.position.set(-1, 1, 1);
      scene.add(light);
      renderer.render(scene, camera);
      picture = renderer.domElement.toDataURL('image/png');
    } catch (error) {
      failures.push(`cannot load: ${error && error.message ? error.message : error}`);
    }
    files.push({ name: entry.name, checks, failures, picture });
  }
  return { files, console: consoleErrors };
}

main()
  .catch((error) => ({ error: String(error && error.stack ? error.stack : error) }))
  .then((result) => fetch('/result', { method: 'POST', body: JSON.stringify(result) }));
