// The inspector page: what the library makes of a token, explained as the user types. Every
// verdict is the library's own (its WebAssembly build, inside this page), and so are the words
// that explain it: the report of `vlauth inspect` (tools/inspect_report.h), compiled into the
// same module. The page only lays them out, and adds local time, which the tool has not.
// No request, no storage: the token never leaves the tab.
import moduleBytes from 'vlauth-inspector.wasm';
import { Section, startLibrary } from './library.mjs';

const DEFAULT_DIST = 'https://dist.example.com';
const DEFAULT_MUSIC = 'https://music.example.com';

const $ = (id) => document.getElementById(id);

// ---- Reading the input ------------------------------------------------------------------

// The token in what was typed: the text itself, or what extractToken finds in a cookie
// header, query string or URL, and where.
function tokenOf(api, typed) {
  const text = typed.trim();
  if (text === '') return { token: '', source: 'Paste a token, or a cookie header, query string or URL that holds one.' };
  const found = api.extractToken(text);
  if (found !== null) {
    const cookie = text.indexOf(`ov_token=${found}`);
    const [pattern, index] = cookie !== -1 ? ['ov_token=', cookie] : ['token=', text.indexOf(`token=${found}`)];
    const what = pattern === 'ov_token=' ? 'the ov_token cookie' : 'the token= parameter';
    return {
      token: found,
      source: `Token found by extractToken: ${what}, at character ${index + pattern.length + 1} of the text.`,
    };
  }
  // Cookie, query-string or URL syntax without a token. Anything else is taken as a token,
  // so that a mangled one ("Bearer …", a line break inside) is explained, not passed over.
  if (/token=|:\/\/|[;&?]/.test(text)) {
    return { token: '', source: 'No token in this text: extractToken finds none after "ov_token=" or "token=".' };
  }
  return { token: text, source: 'Taken as a token.' };
}

function settings({ parseTime }) {
  const now = parseTime($('now').value.trim());
  return {
    now,
    dist: $('dist').value.trim(),
    music: $('music').value.trim(),
  };
}

// ---- Showing ----------------------------------------------------------------------------

function localTime(seconds) {
  const ms = Number(seconds) * 1000;
  if (!(Math.abs(ms) <= 8.64e15)) return 'beyond the local calendar';
  return new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'long' });
}

function fill(list, rows) {
  const items = rows.map(([term, ...values]) => {
    const row = document.createElement('div');
    const dt = document.createElement('dt');
    dt.textContent = term;
    row.append(dt);
    for (const value of values) {
      const dd = document.createElement('dd');
      if (typeof value === 'string') {
        dd.textContent = value;
      } else {
        dd.textContent = value.text;
        dd.className = value.kind;
      }
      row.append(dd);
    }
    return row;
  });
  list.replaceChildren(...items);
}

// A flag, coloured by whether it is the good answer (isExpired: false is).
const yes = (flag, good = flag) => ({ text: flag ? 'yes' : 'no', kind: good ? 'yes' : 'no' });
// A text of the report, or "none" dimmed where the value it stands for is empty.
const shown = (empty, text) => (empty ? { text: text || 'none', kind: 'none' } : text);

// A claim's time: UTC and relative to now in the tool's words, local time besides.
function timeRow(name, seconds, { value, note }) {
  if (seconds === 0) return [name, { text: note === '' ? value : `${value} (${note})`, kind: 'none' }];
  return [name, `${value} (UTC)`, `${localTime(seconds)} (local)`, note];
}

function render(state) {
  const { api, report } = state;
  const { token, source } = tokenOf(api, $('input').value);
  $('source').textContent = source;

  const { now, dist, music } = settings(state);
  const nowField = $('now');
  nowField.setAttribute('aria-invalid', String(now === null));
  $('now-note').textContent = now === null
    ? 'Not a time: seconds since the epoch, YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD (UTC).'
    : `${localTime(now)} (local)${now <= 0n ? ': no current time, so nothing expires' : ''}`;
  if (now === null) return;

  // The library's answers, and what the tool says of them.
  let claims = null;
  if (token !== '') {
    try {
      claims = api.parseClaims(token, Number(now));
    } catch (e) {
      if (!(e instanceof api.VlauthError)) throw e;
    }
  }
  const policy = api.sessionPolicy(token, { now: Number(now), distBaseUrl: dist, musicBaseUrl: music });
  const parts = report(token, now, dist, music);
  const part = (section, name) => parts.find((p) => p.section === section && p.name === name);
  const all = (section) => parts.filter((p) => p.section === section);
  const refusal = part(Section.REFUSAL, 'why');

  // The verdict first.
  const verdict = $('verdict');
  verdict.className = `verdict ${policy.isSignedIn ? 'signed-in' : 'guest'}`;
  if (policy.isSignedIn) {
    $('verdict-title').textContent = policy.isAdmin ? 'Signed in, as an administrator' : 'Signed in';
    const session = (name) => part(Section.SESSION, name).value;
    const exp = part(Section.CLAIM, 'exp');
    $('why').replaceChildren(...[
      `user ${session('userId')}${policy.email ? ` (${session('email')})` : ''}`,
      claims.exp > 0 ? `${exp.note}, at ${exp.value}` : 'the token never expires: it has no exp',
    ].map(item));
  } else {
    $('verdict-title').textContent = 'Guest';
    let reasons = all(Section.WHY).map((p) => p.value);
    if (token === '') reasons = ['no token'];
    else if (refusal !== undefined) reasons = [refusal.value];
    $('why').replaceChildren(...reasons.map((text, i) => item(`${i === 0 ? 'Why: ' : 'and '}${text}`)));
  }
  const pointer = $('pointer');
  const at = token === '' ? undefined : part(Section.REFUSAL, 'at');
  pointer.hidden = at === undefined;
  pointer.textContent = pointer.hidden ? ''
    : [at, part(Section.REFUSAL, 'excerpt'), part(Section.REFUSAL, 'caret')].map((p) => p.value).join('\n');

  renderDecoded(all(Section.DECODED));

  // The claims.
  if (claims === null) {
    fill($('claims'), [['claims', { text: token === '' ? 'no token' : `refused: ${refusal.value}`, kind: 'none' }]]);
  } else {
    const claim = (name) => part(Section.CLAIM, name);
    const sub = claim('sub');
    fill($('claims'), [
      ['sub', shown(claims.sub === '', sub.value), claims.sub === '' ? { text: 'no subject', kind: 'no' }
        : { text: sub.note, kind: claims.hasValidGuid ? 'yes' : 'no' }],
      ['email', shown(claims.email === '', claim('email').value)],
      ['iss', shown(claims.iss === '', claim('iss').value)],
      timeRow('iat', claims.iat, claim('iat')),
      timeRow('exp', claims.exp, claim('exp')),
      ['isExpired', yes(claims.isExpired, !claims.isExpired)],
      ['isAdmin', yes(claims.isAdmin)],
      ['permissions', shown(claims.permissions.every((p) => p === ''), claim('permissions').value)],
    ]);
  }

  // The session policy, every member in the library's order.
  fill($('session'), all(Section.SESSION).map(({ name, value }) => {
    const member = policy[name];
    return [name, typeof member === 'boolean' ? yes(member) : shown(member === null || member === '', value)];
  }));

  // The cookie that carries the token.
  let cookie;
  try {
    cookie = token === '' ? { text: 'none: no token', kind: 'none' } : api.cookieValue(token);
  } catch (e) {
    if (!(e instanceof api.VlauthError)) throw e;
    cookie = { text: `none: ${e.message}`, kind: 'none' };
  }
  fill($('cookie'), [['ov_token', cookie]]);

  renderGuid(state);
}

// A payload that is not a JSON object: its decoded text (the report's "before", "at" and
// "after"), the character where reading stopped marked, or the end when the text ended too soon.
function renderDecoded(decoded) {
  const box = $('decoded');
  box.hidden = decoded.length === 0;
  if (box.hidden) return;
  const [before, at, after] = ['before', 'at', 'after'].map((name) => decoded.find((p) => p.name === name).value);
  const mark = document.createElement('mark');
  mark.textContent = at === '' ? ' ' : at;
  if (at === '') mark.className = 'end';
  $('decoded-text').replaceChildren(before, mark, after);
  $('decoded-note').textContent = at === ''
    ? 'The decoded payload ends where more was expected.'
    : 'Reading stopped at the marked character.';
}

function item(text) {
  const li = document.createElement('li');
  li.textContent = text;
  return li;
}

function renderGuid({ api }) {
  const text = $('guid').value.trim();
  const result = $('guid-result');
  if (text === '') {
    result.textContent = 'Type a GUID: 36 hex digits grouped 8-4-4-4-12 by "-".';
    result.className = 'none';
  } else {
    const valid = api.isValidGuid(text);
    result.textContent = valid ? 'a valid GUID' : 'not a valid GUID (36 hex digits grouped 8-4-4-4-12 by "-")';
    result.className = valid ? 'yes' : 'no';
  }
}

async function main() {
  $('dist').placeholder = DEFAULT_DIST;
  $('music').placeholder = DEFAULT_MUSIC;
  $('dist-default').textContent = DEFAULT_DIST;
  $('music-default').textContent = DEFAULT_MUSIC;
  $('input').focus();
  let state;
  try {
    state = await startLibrary(moduleBytes);
  } catch (e) {
    $('verdict-title').textContent = 'The library could not start in this browser';
    $('why').replaceChildren(item(String(e.message ?? e)));
    throw e;
  }
  const setNow = () => {
    $('now').value = state.utc(BigInt(Math.floor(Date.now() / 1000)));
  };
  setNow();
  $('version').textContent = `library ${state.api.version}`;
  const update = () => render(state);
  for (const id of ['input', 'now', 'dist', 'music']) $(id).addEventListener('input', update);
  $('guid').addEventListener('input', () => renderGuid(state));
  $('now-reset').addEventListener('click', () => {
    setNow();
    update();
  });
  update();
  document.body.dataset.ready = 'true';
}

main();
