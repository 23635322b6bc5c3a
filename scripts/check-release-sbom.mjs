// Checks the release's SPDX 2.3 SBOM against the release's SHA256SUMS: the document's
// required fields, every artifact named once with its checksum and the MIT license, and
// yyjson (the pinned version, MIT, its release archive with that archive's SHA-256, and its
// sources' checksums) related to every artifact that compiles it in. Exits non-zero with the
// reasons.
//
//   node scripts/check-release-sbom.mjs <sbom.spdx.json> <SHA256SUMS> <yyjson version> <sha256>
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const [sbomPath, sumsPath, yyjsonVersion, yyjsonSha256] = process.argv.slice(2);
if (!sbomPath || !sumsPath || !yyjsonVersion || !yyjsonSha256) {
  console.error('usage: node scripts/check-release-sbom.mjs <sbom.spdx.json> <SHA256SUMS> <yyjson version> <sha256>');
  process.exit(2);
}
const doc = JSON.parse(readFileSync(sbomPath, 'utf8'));
const sums = new Map(readFileSync(sumsPath, 'utf8').trim().split('\n')
  .map((line) => line.match(/^([0-9a-f]{64}) {2}(.+)$/))
  .map((m) => [m[2], m[1]]));
sums.delete(basename(sbomPath));

const problems = [];
const expect = (ok, message) => { if (!ok) problems.push(message); };

expect(doc.spdxVersion === 'SPDX-2.3', `spdxVersion is ${doc.spdxVersion}`);
expect(doc.dataLicense === 'CC0-1.0', 'dataLicense is not CC0-1.0');
expect(doc.SPDXID === 'SPDXRef-DOCUMENT', 'the document is not SPDXRef-DOCUMENT');
expect(typeof doc.name === 'string' && doc.name.length > 0, 'no document name');
expect(/^https?:\/\/\S+$/.test(doc.documentNamespace ?? ''), 'no document namespace URI');
expect(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(doc.creationInfo?.created ?? ''), 'creationInfo.created');
expect((doc.creationInfo?.creators ?? []).length > 0, 'no creators');

const packages = doc.packages ?? [];
const ids = new Set([...packages, ...(doc.files ?? [])].map((e) => e.SPDXID));
expect(ids.size === packages.length + (doc.files ?? []).length, 'an SPDXID is used twice');
for (const element of [...packages, ...(doc.files ?? [])]) {
  expect(/^SPDXRef-[A-Za-z0-9.-]+$/.test(element.SPDXID), `bad SPDXID ${element.SPDXID}`);
}
for (const p of packages) {
  for (const field of ['name', 'downloadLocation', 'licenseConcluded', 'licenseDeclared', 'copyrightText']) {
    expect(typeof p[field] === 'string' && p[field].length > 0, `${p.SPDXID} has no ${field}`);
  }
}
const relations = doc.relationships ?? [];
for (const r of relations) {
  for (const end of [r.spdxElementId, r.relatedSpdxElement]) {
    expect(end === 'SPDXRef-DOCUMENT' || ids.has(end), `a relationship names ${end}, which is not in the document`);
  }
}
const related = (from, type, to) => relations.some((r) =>
  r.spdxElementId === from && r.relationshipType === type && r.relatedSpdxElement === to);

const yyjson = packages.find((p) => p.name === 'yyjson');
expect(yyjson?.versionInfo === yyjsonVersion, `yyjson ${yyjsonVersion} is not named`);
expect(yyjson?.licenseDeclared === 'MIT', "yyjson's license is not MIT");
expect(/^https:\/\/\S+\.tar\.gz$/.test(yyjson?.downloadLocation ?? ''), "yyjson's source is not its release archive");
expect((yyjson?.checksums ?? []).some((c) => c.algorithm === 'SHA256' && c.checksumValue === yyjsonSha256),
  "yyjson's release archive is not named with its pinned SHA-256");
const yyjsonFiles = (doc.files ?? []).filter((f) => yyjson && related(yyjson.SPDXID, 'CONTAINS', f.SPDXID));
expect(yyjsonFiles.some((f) => f.fileName.endsWith('yyjson.c')), "yyjson's source file is not named");
for (const f of yyjsonFiles) {
  const algorithms = new Set((f.checksums ?? []).map((c) => c.algorithm));
  expect(algorithms.has('SHA1') && algorithms.has('SHA256'), `${f.fileName} lacks its SHA1 or SHA256`);
}

for (const [file, sha256] of sums) {
  const named = packages.filter((p) => p.packageFileName === file);
  expect(named.length === 1, `${file} is named ${named.length} times`);
  if (named.length !== 1) continue;
  const p = named[0];
  const declared = (p.checksums ?? []).find((c) => c.algorithm === 'SHA256')?.checksumValue;
  expect(declared === sha256, `${file}: SBOM says ${declared}, SHA256SUMS ${sha256}`);
  expect(p.licenseDeclared === 'MIT' && p.licenseConcluded === 'MIT', `${file} is not under MIT`);
  expect(related('SPDXRef-DOCUMENT', 'DESCRIBES', p.SPDXID), `the document does not describe ${file}`);
  // Each file under its ecosystem's identity, and yyjson as it is in it: compiled in, or its
  // sources carried (the sdist and vlauth-sys).
  const [purlType, yyjsonRelation] = identity(file);
  const purl = (p.externalRefs ?? []).find((r) => r.referenceType === 'purl')?.referenceLocator ?? '';
  expect(purl.startsWith(`pkg:${purlType}/`), `${file} is not named as pkg:${purlType} (${purl || 'no purl'})`);
  if (yyjsonRelation) {
    expect(yyjson && related(p.SPDXID, yyjsonRelation, yyjson.SPDXID), `${file} does not name yyjson (${yyjsonRelation})`);
  }
}

function identity(file) {
  if (file.endsWith('.whl')) return ['pypi', 'STATIC_LINK'];
  if (/^ostrevo_velunar_auth_session-.*\.tar\.gz$/.test(file)) return ['pypi', 'CONTAINS'];
  if (file.endsWith('.tgz')) return ['npm', 'STATIC_LINK'];
  if (file.endsWith('.crate')) return ['cargo', file.startsWith('vlauth-sys-') ? 'CONTAINS' : null];
  if (file.endsWith('.pom') || /-(sources|javadoc)\.jar$/.test(file)) return ['maven', null];
  if (file.endsWith('.jar')) return ['maven', 'STATIC_LINK'];
  if (file.endsWith('.deb')) return ['deb', null];
  if (file.endsWith('-source.tar.gz')) return ['generic', null];
  return ['generic', 'STATIC_LINK'];
}

const artifacts = packages.filter((p) => p.packageFileName !== undefined);
expect(artifacts.length === sums.size, `${artifacts.length} artifacts in the SBOM, ${sums.size} in SHA256SUMS`);

if (problems.length > 0) {
  for (const problem of problems) console.error(`SBOM: ${problem}`);
  process.exit(1);
}
console.log(`  SBOM: SPDX 2.3, ${artifacts.length} artifacts with their checksums, yyjson ${yyjson.versionInfo} (${yyjson.licenseDeclared})`);
