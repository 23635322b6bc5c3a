// The page's words against the tool's: the report of `vlauth inspect` inside the page's module
// says, for every refused token of tests/tool/token_faults.json, exactly what the tool's tests
// hold the tool to; and for a table of tokens, times and base URLs, exactly what the built tool
// prints (build/dev/tools/vlauth, or $VLAUTH_TOOL; skipped when it is not built). The module's
// time texts read as the tool's --now takes them.
//
//   VLAUTH_INSPECTOR_MODULE=build/wasm/tools/inspector/vlauth-inspector.wasm \
//   VLAUTH_TOOL=build/dev/tools/vlauth node --test test/report.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { Section, startLibrary } from '../library.mjs';
import { SAMPLE_TOKEN, SAMPLE_SUB, token } from './tokens.mjs';

const root = new URL('../../../', import.meta.url);
const fromRoot = (path) => fileURLToPath(new URL(path, root));
const modulePath = process.env.VLAUTH_INSPECTOR_MODULE ?? fromRoot('build/wasm/tools/inspector/vlauth-inspector.wasm');
const toolPath = process.env.VLAUTH_TOOL ?? fromRoot('build/dev/tools/vlauth');
const { api, report, utc, parseTime } = await startLibrary(await readFile(modulePath));
const faults = JSON.parse(await readFile(new URL('tests/tool/token_faults.json', root), 'utf8'));

const partsOf = (parts, section) => parts.filter((p) => p.section === section);

test('every refused token of the tool\'s table is explained as the tool explains it', () => {
  assert.ok(faults.length >= 15);
  for (const c of faults) {
    assert.throws(() => api.parseClaimsJson(c.token, 1700000000), { message: c.message }, c.name);
    const refusal = Object.fromEntries(partsOf(report(c.token, 1700000000n), Section.REFUSAL)
      .map((p) => [p.name, p.value]));
    assert.deepEqual(refusal, c.at === null ? { why: c.why }
      : { why: c.why, at: c.at, excerpt: c.pointer[0], caret: c.pointer[1] }, c.name);
  }
});

// The module's yyjson is built otherwise than the tool's (numbers by strtod, no non-standard
// syntax): inside the module too, the fault finder must refuse exactly what the library
// refuses, with the library's message.
test('the fault finder and the library agree on tokens it accepts and numbers it refuses', () => {
  for (const payload of ['{}', ' {"sub":"x"} ', '{"exp":1e400}', '{"exp":-}', '{"iat":01}']) {
    const t = `eyJhbGciOiJub25lIn0.${Buffer.from(payload).toString('base64url')}==.c2ln`;
    let message = null;
    try {
      api.parseClaimsJson(t, 0);
    } catch (e) {
      ({ message } = e);
    }
    const why = partsOf(report(t, 0n), Section.REFUSAL).find((p) => p.name === 'why');
    if (message === null) assert.equal(why, undefined, payload);
    else assert.ok(why.value.startsWith(`${message}: `), `${payload}: ${why.value}`);
  }
});

// The report laid out as the tool lays it out (tools/vlauth_cli.cpp, print_report).
function asTool(parts) {
  const refusal = partsOf(parts, Section.REFUSAL);
  if (refusal.length > 0) {
    return { status: 1, out: '', err: refusal.map((p) => (p.name === 'why' ? `vlauth: ${p.value}\n` : `  ${p.value}\n`)).join('') };
  }
  const line = (name, text) => `  ${name.padEnd(21)}${text}\n`;
  const why = partsOf(parts, Section.WHY).map((p) => p.value).join('; ');
  let out = '';
  let shown = null;
  for (const { section, name, value, note } of parts) {
    if (section === Section.NOW) out += `Now: ${value}\n`;
    if (section !== Section.CLAIM && section !== Section.SESSION) continue;
    if (section !== shown) out += section === Section.CLAIM ? 'Claims (the signature is not verified)\n' : 'Session\n';
    shown = section;
    out += line(name, note === '' ? value : `${value} (${note})`);
    if (name === 'mode' && value === 'guest') out += line('why', why);
  }
  return { status: 0, out, err: '' };
}

function runTool(args) {
  try {
    return { status: 0, out: execFileSync(toolPath, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }), err: '' };
  } catch (e) {
    if (e.status === null) throw e;
    return { status: e.status, out: e.stdout, err: e.stderr };
  }
}

const toolMissing = process.env.VLAUTH_TOOL === undefined && !existsSync(toolPath)
  && `no tool at ${toolPath}: cmake --preset dev && cmake --build --preset dev`;

test('the module\'s report is what the built tool prints, word for word', { skip: toolMissing }, () => {
  const I64_MAX = 2n ** 63n - 1n;
  const tokens = [
    SAMPLE_TOKEN,
    token({ sub: 'listener', iss: 'https://auth.example.com', exp: 1700000001 }),
    token({ email: 'a@example.com', iat: 1600000000, exp: 1600000000 }),
    token({ sub: SAMPLE_SUB, exp: 1699990000, permissions: ['admin', 'r\u0000w', '', 'x'] }),
    token('{"sub":"é\\u001b[2J","email":"\\u007f","iat":1700000060,"exp":-5}'),
    token(`{"sub":"${SAMPLE_SUB}","iat":-9223372036854775808,"exp":1e300}`),
    token('{"sub":42,"permissions":[]}'),
    '',
    'x.y',
    `Bearer ${SAMPLE_TOKEN}`,
    token('{"sub":1,}'),
    token(` {"a":"${'é'.repeat(40)}"]`),
  ];
  const times = [1700000000n, 4102444800n, 4102705980n, 0n, -5n, I64_MAX, -I64_MAX - 1n];
  let compared = 0;
  for (const t of tokens) {
    for (const now of times) {
      const args = ['inspect', '--now', String(now), t];
      assert.deepEqual(asTool(report(t, now)), runTool(args), args.join(' '));
      compared += 1;
    }
  }
  const bases = ['--dist', 'https://dist.test///', '--music', 'http://127.0.0.1:8080'];
  assert.deepEqual(asTool(report(SAMPLE_TOKEN, 1700000000n, bases[1], bases[3])),
    runTool(['inspect', '--now', '1700000000', ...bases, SAMPLE_TOKEN]));
  assert.equal(compared, tokens.length * times.length);
});

test('times read and written as the tool\'s --now takes them', () => {
  for (const [seconds, text] of [
    [0n, '1970-01-01T00:00:00Z'],
    [-1n, '1969-12-31T23:59:59Z'],
    [951782400n, '2000-02-29T00:00:00Z'],
    [-62135596800n, '0001-01-01T00:00:00Z'],
    [253402300800n, '+10000-01-01T00:00:00Z'],
    [-(2n ** 63n), '-292277022657-01-27T08:29:52Z'],
    [2n ** 63n - 1n, '+292277026596-12-04T15:30:07Z'],
  ]) {
    assert.equal(utc(seconds), text);
    if (text.length === 20) assert.equal(parseTime(text), seconds, text);
  }
  assert.equal(parseTime('2023-11-14'), 1699920000n);
  assert.equal(parseTime('-5'), -5n);
  assert.equal(parseTime('9223372036854775807'), 2n ** 63n - 1n);
  for (const bad of ['', '+5', 'soon', '2023-02-29', '2023-11-14T24:00:00Z', '2023-11-14 22:13:20',
    '9223372036854775808', '5\u00006']) {
    assert.equal(parseTime(bad), null, bad);
  }
});
