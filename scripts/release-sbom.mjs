// The release's software bill of materials, SPDX 2.3 in JSON, on standard output: every
// artifact in the dist folder with its SHA-256, its license, and what is compiled into it
// or what it links (yyjson, MIT: its pinned release archive with that archive's SHA-256, and
// the sources compiled with their checksums). Deterministic: the creation time is SOURCE_DATE_EPOCH and the document's
// namespace is derived from the version and the commit.
//
//   node scripts/release-sbom.mjs --dist DIR --name NAME --version X.Y.Z --commit SHA
//        --yyjson DIR --yyjson-version X.Y.Z --yyjson-archive URL --yyjson-sha256 HEX
// (yyjson's version, archive and SHA-256 as pinned in cmake/YyjsonDependency.cmake)
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

const { values: opt } = parseArgs({
  options: {
    dist: { type: 'string' },
    name: { type: 'string' },
    version: { type: 'string' },
    yyjson: { type: 'string' },
    'yyjson-version': { type: 'string' },
    'yyjson-archive': { type: 'string' },
    'yyjson-sha256': { type: 'string' },
    commit: { type: 'string' },
  },
  strict: true,
});
for (const key of ['dist', 'name', 'version', 'yyjson', 'yyjson-version', 'yyjson-archive', 'yyjson-sha256',
  'commit']) {
  if (!opt[key]) {
    console.error(`release-sbom.mjs: --${key} is required`);
    process.exit(2);
  }
}
const epoch = Number(process.env.SOURCE_DATE_EPOCH);
if (!Number.isSafeInteger(epoch) || epoch < 0) {
  console.error('release-sbom.mjs: SOURCE_DATE_EPOCH must be set to a time in seconds');
  process.exit(2);
}

const YYJSON = {
  version: opt['yyjson-version'],
  archive: opt['yyjson-archive'],
  sha256: opt['yyjson-sha256'],
  repository: 'https://github.com/ibireme/yyjson',
  sources: ['src/yyjson.c', 'src/yyjson.h'],
};
const LICENSE = 'MIT';
const COPYRIGHT = 'Copyright (c) 2026 Ostrevo Velunar developers';

const digest = (algorithm, bytes) => createHash(algorithm).update(bytes).digest('hex');
const spdxId = (kind, text) => `SPDXRef-${kind}-${text.replace(/[^A-Za-z0-9.-]/g, '-')}`;

// What each artifact is, by its file name: its purpose, how yyjson is in it (compiled in,
// its sources carried, linked from the system, or not at all), and the package it is under
// its own ecosystem's identity (a purl). The C archives, the page and the source archive
// have no ecosystem: they are generic files of the release.
const PYPI = 'ostrevo-velunar-auth-session';
const MAVEN = { group: 'org.ostrevo', artifact: 'vlauth' };
function describe(file) {
  const v = opt.version;
  const generic = `pkg:generic/${opt.name}@${v}?file_name=${encodeURIComponent(file)}`;
  if (file.endsWith('.whl')) {
    return { purpose: 'LIBRARY', yyjson: 'STATIC_LINK', name: PYPI,
      purl: `pkg:pypi/${PYPI}@${v}?file_name=${encodeURIComponent(file)}`,
      comment: 'Python wheel: the package and the library with yyjson compiled in' };
  }
  if (file === `${PYPI.replaceAll('-', '_')}-${v}.tar.gz`) {
    return { purpose: 'SOURCE', yyjson: 'CONTAINS', name: PYPI,
      purl: `pkg:pypi/${PYPI}@${v}?file_name=${encodeURIComponent(file)}`,
      comment: "Python sdist: the package with the library's sources and yyjson's" };
  }
  if (file === `${opt.name}-${v}-source.tar.gz`) {
    return { purpose: 'SOURCE', yyjson: null, name: opt.name, purl: generic,
      comment: 'The source tree of the release; yyjson is fetched by its build' };
  }
  if (file.endsWith('.tar.gz') || file.endsWith('.zip')) {
    return { purpose: 'ARCHIVE', yyjson: 'STATIC_LINK', name: opt.name, purl: generic,
      comment: 'Shared and static library, headers, CMake and pkg-config files, the vlauth tool; yyjson compiled in' };
  }
  if (file.endsWith('.tgz')) {
    return { purpose: 'LIBRARY', yyjson: 'STATIC_LINK', name: opt.name, purl: `pkg:npm/${opt.name}@${v}`,
      comment: 'npm package: prebuilt Node-API addons and the WebAssembly module, each with yyjson compiled in' };
  }
  if (file.endsWith('.html')) {
    return { purpose: 'APPLICATION', yyjson: 'STATIC_LINK', name: opt.name, purl: generic,
      comment: 'The session inspector: one offline page, the library built to WebAssembly with yyjson compiled in, its script and styles inline' };
  }
  if (file.endsWith('.deb')) {
    const [pkg, version, arch] = file.slice(0, -'.deb'.length).split('_');
    const dev = pkg.endsWith('-dev');
    return { purpose: 'INSTALL', yyjson: dev ? null : 'DYNAMIC_LINK', name: pkg,
      purl: `pkg:deb/ostrevo/${pkg}@${version}?arch=${arch}`,
      comment: dev ? 'Debian package: headers, CMake and pkg-config files'
        : "Debian package, linked against the distribution's yyjson (libyyjson0 >= 0.12.0)" };
  }
  const crate = file.match(/^(vlauth(?:-sys)?)-(\d+\.\d+\.\d+)\.crate$/);
  if (crate) {
    const sys = crate[1] === 'vlauth-sys';
    return { purpose: sys ? 'SOURCE' : 'LIBRARY', yyjson: sys ? 'CONTAINS' : null, name: crate[1],
      purl: `pkg:cargo/${crate[1]}@${crate[2]}`,
      comment: sys ? "Rust crate: the C functions, with the library's sources and yyjson's"
        : 'Rust crate: the safe API over vlauth-sys' };
  }
  const maven = file.match(new RegExp(`^${MAVEN.artifact}-(\\d+\\.\\d+\\.\\d+)(?:-(sources|javadoc))?\\.(jar|pom)$`));
  if (maven) {
    const [, version, classifier, type] = maven;
    const qualifiers = classifier ? `?classifier=${classifier}` : type === 'pom' ? '?type=pom' : '';
    return { purpose: classifier ? 'SOURCE' : type === 'pom' ? 'OTHER' : 'LIBRARY',
      yyjson: !classifier && type === 'jar' ? 'STATIC_LINK' : null, name: `${MAVEN.group}:${MAVEN.artifact}`,
      purl: `pkg:maven/${MAVEN.group}/${MAVEN.artifact}@${version}${qualifiers}`,
      comment: classifier ? `JVM binding: its ${classifier} jar`
        : type === 'pom' ? "JVM binding: the jar's pom"
          : 'JVM binding: the classes and the JNI libraries of Linux x86-64, Linux aarch64 and Windows x86-64, yyjson compiled in' };
  }
  return null;
}

const artifacts = readdirSync(opt.dist)
  .filter((file) => statSync(join(opt.dist, file)).isFile())
  .filter((file) => describe(file) !== null)
  .sort();
if (artifacts.length === 0) {
  console.error(`release-sbom.mjs: no artifact in ${opt.dist}`);
  process.exit(1);
}

const packages = [];
const files = [];
const relationships = [];

const yyjsonId = 'SPDXRef-Package-yyjson';
packages.push({
  SPDXID: yyjsonId,
  name: 'yyjson',
  versionInfo: YYJSON.version,
  supplier: 'Person: YaoYuan (ibireme@gmail.com)',
  downloadLocation: YYJSON.archive,
  checksums: [{ algorithm: 'SHA256', checksumValue: YYJSON.sha256 }],
  homepage: YYJSON.repository,
  sourceInfo: `the ${YYJSON.version} release archive; ${YYJSON.sources.join(' and ')} are compiled`,
  filesAnalyzed: false,
  licenseConcluded: 'MIT',
  licenseDeclared: 'MIT',
  copyrightText: 'Copyright (c) 2020 YaoYuan <ibireme@gmail.com>',
  primaryPackagePurpose: 'SOURCE',
  externalRefs: [{
    referenceCategory: 'PACKAGE-MANAGER',
    referenceType: 'purl',
    referenceLocator: `pkg:github/ibireme/yyjson@${YYJSON.version}`,
  }],
});
for (const source of YYJSON.sources) {
  const bytes = readFileSync(join(opt.yyjson, source));
  const id = spdxId('File-yyjson', source);
  files.push({
    SPDXID: id,
    fileName: `./${source}`,
    checksums: [
      { algorithm: 'SHA1', checksumValue: digest('sha1', bytes) },
      { algorithm: 'SHA256', checksumValue: digest('sha256', bytes) },
    ],
    licenseConcluded: 'MIT',
    licenseInfoInFiles: ['NOASSERTION'],
    copyrightText: 'Copyright (c) 2020 YaoYuan <ibireme@gmail.com>',
  });
  relationships.push({ spdxElementId: yyjsonId, relationshipType: 'CONTAINS', relatedSpdxElement: id });
}

let debianYyjsonId = null;
for (const file of artifacts) {
  const bytes = readFileSync(join(opt.dist, file));
  const what = describe(file);
  const id = spdxId('Package', file);
  packages.push({
    SPDXID: id,
    name: what.name,
    versionInfo: opt.version,
    packageFileName: file,
    supplier: 'Organization: Ostrevo Velunar',
    downloadLocation: 'NOASSERTION',
    filesAnalyzed: false,
    checksums: [
      { algorithm: 'SHA1', checksumValue: digest('sha1', bytes) },
      { algorithm: 'SHA256', checksumValue: digest('sha256', bytes) },
    ],
    licenseConcluded: LICENSE,
    licenseDeclared: LICENSE,
    copyrightText: COPYRIGHT,
    primaryPackagePurpose: what.purpose,
    comment: what.comment,
    externalRefs: [{ referenceCategory: 'PACKAGE-MANAGER', referenceType: 'purl', referenceLocator: what.purl }],
  });
  relationships.push({ spdxElementId: 'SPDXRef-DOCUMENT', relationshipType: 'DESCRIBES', relatedSpdxElement: id });
  if (what.yyjson === 'STATIC_LINK' || what.yyjson === 'CONTAINS') {
    relationships.push({ spdxElementId: id, relationshipType: what.yyjson, relatedSpdxElement: yyjsonId });

  } else if (what.yyjson === 'DYNAMIC_LINK') {
    if (debianYyjsonId === null) {
      debianYyjsonId = 'SPDXRef-Package-libyyjson0';
      packages.push({
        SPDXID: debianYyjsonId,
        name: 'libyyjson0',
        versionInfo: '>= 0.12.0',
        supplier: 'Organization: Debian',
        downloadLocation: 'NOASSERTION',
        filesAnalyzed: false,
        licenseConcluded: 'MIT',
        licenseDeclared: 'MIT',
        copyrightText: 'NOASSERTION',
        comment: "the distribution's yyjson, installed beside the Debian packages; not shipped here",
      });
    }
    relationships.push({ spdxElementId: id, relationshipType: 'DYNAMIC_LINK', relatedSpdxElement: debianYyjsonId });
  }
}

const document = {
  spdxVersion: 'SPDX-2.3',
  dataLicense: 'CC0-1.0',
  SPDXID: 'SPDXRef-DOCUMENT',
  name: `${opt.name}-${opt.version}`,
  documentNamespace: `https://ostrevo.example/spdx/${opt.name}-${opt.version}-${opt.commit}`,
  creationInfo: {
    created: new Date(epoch * 1000).toISOString().replace(/\.\d{3}Z$/, 'Z'),
    creators: ['Organization: Ostrevo Velunar', 'Tool: scripts/release-sbom.mjs'],
    comment: `built from commit ${opt.commit}`,
  },
  packages,
  files,
  relationships,
};
process.stdout.write(`${JSON.stringify(document, null, 2)}\n`);
