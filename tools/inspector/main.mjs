// The inspector page: what the library makes of a token, explained as the user types. Every
// verdict is the library's own (its WebAssembly build, inside this page); the page only lays
// it out. No request, no storage: the token never leaves the tab.
import moduleBytes from 'vlauth-inspector.wasm';
import { startLibrary } from './library.mjs';
import {
  decodePayload, describeFault, exactTimes, expiryText, guestReasons, isoUtc, issuedText,
  parseTime, payloadAround, printable,
} from './explain.mjs';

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

function settings() {
  const nowText = $('now').value.trim();
  const now = parseTime(nowText);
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
const shown = (text) => (text === null || text === '' ? { text: 'none', kind: 'none' } : printable(text));

function timeRow(name, seconds, relative) {
  if (seconds === 0n) return [name, { text: `none (${relative})`, kind: 'none' }];
  return [name, `${isoUtc(seconds)} (UTC)`, `${localTime(seconds)} (local)`, relative];
}

function render(state) {
  const { api, findFault } = state;
  const { token, source } = tokenOf(api, $('input').value);
  $('source').textContent = source;

  const { now, dist, music } = settings();
  const nowField = $('now');
  nowField.setAttribute('aria-invalid', String(now === null));
  $('now-note').textContent = now === null
    ? 'Not a time: seconds since the epoch, YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD (UTC).'
    : `${localTime(now)} (local)${now <= 0n ? ': no current time, so nothing expires' : ''}`;
  if (now === null) return;

  let claims = null;
  let fault = null;
  if (token !== '') {
    try {
      const text = api.parseClaimsJson(token, Number(now));
      claims = { ...JSON.parse(text), ...exactTimes(text) };
    } catch (e) {
      if (!(e instanceof api.VlauthError)) throw e;
      // Should the fault finder ever name another message than the library's, the
      // library's alone is shown, as the tool does.
      const found = findFault(token);
      fault = found.message === e.message ? describeFault(token, found) : { why: e.message, at: null };
      if (fault.at !== null && found.decodedOffset !== null) {
        fault.decoded = payloadAround(decodePayload(token), found.decodedOffset);
      }
    }
  }
  const policy = api.sessionPolicy(token, { now: Number(now), distBaseUrl: dist, musicBaseUrl: music });

  // The verdict first.
  const verdict = $('verdict');
  verdict.className = `verdict ${policy.isSignedIn ? 'signed-in' : 'guest'}`;
  if (policy.isSignedIn) {
    $('verdict-title').textContent = policy.isAdmin ? 'Signed in, as an administrator' : 'Signed in';
    $('why').replaceChildren(...[
      `user ${policy.userId}${policy.email ? ` (${printable(policy.email)})` : ''}`,
      claims.exp > 0n ? `${expiryText(claims.exp, now, false)}, at ${isoUtc(claims.exp)}` : 'the token never expires: it has no exp',
    ].map(item));
  } else {
    $('verdict-title').textContent = 'Guest';
    const reasons = guestReasons({ token, claims, refusal: fault?.why, now });
    $('why').replaceChildren(...reasons.map((text, i) => item(`${i === 0 ? 'Why: ' : 'and '}${text}`)));
  }
  const pointer = $('pointer');
  pointer.hidden = fault === null || fault.at === null;
  pointer.textContent = pointer.hidden ? '' : `${fault.at}\n${fault.pointer[0]}\n${fault.pointer[1]}`;

  renderDecoded(fault?.decoded ?? null);

  // The claims.
  if (claims === null) {
    fill($('claims'), [['claims', { text: token === '' ? 'no token' : `refused: ${fault.why}`, kind: 'none' }]]);
  } else {
    fill($('claims'), [
      ['sub', shown(claims.sub), claims.sub === '' ? { text: 'no subject', kind: 'no' }
        : { text: claims.hasValidGuid ? 'a valid GUID' : 'not a valid GUID', kind: claims.hasValidGuid ? 'yes' : 'no' }],
      ['email', shown(claims.email)],
      ['iss', shown(claims.iss)],
      timeRow('iat', claims.iat, issuedText(claims.iat, now) ?? 'no iat'),
      timeRow('exp', claims.exp, expiryText(claims.exp, now, claims.isExpired)),
      ['isExpired', yes(claims.isExpired, !claims.isExpired)],
      ['isAdmin', yes(claims.isAdmin)],
      ['permissions', claims.permissions.length === 0 ? shown('') : claims.permissions.map(printable).join(', ')],
    ]);
  }

  // The session policy, every member in the library's order.
  fill($('session'), Object.entries(policy).map(([key, value]) => [
    key, typeof value === 'boolean' ? yes(value) : shown(value),
  ]));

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

// A payload that is not a JSON object: its decoded text, the character where reading stopped
// marked (or the end, when the text ended too soon).
function renderDecoded(decoded) {
  const box = $('decoded');
  box.hidden = decoded === null;
  if (decoded === null) return;
  const mark = document.createElement('mark');
  mark.textContent = decoded.at === '' ? ' ' : decoded.at;
  if (decoded.at === '') mark.className = 'end';
  $('decoded-text').replaceChildren(
    (decoded.cutBefore ? '…' : '') + decoded.before, mark, decoded.after + (decoded.cutAfter ? '…' : ''));
  $('decoded-note').textContent = decoded.at === ''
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
  const setNow = () => {
    $('now').value = isoUtc(BigInt(Math.floor(Date.now() / 1000)));
  };
  setNow();
  $('input').focus();
  let state;
  try {
    state = await startLibrary(moduleBytes);
  } catch (e) {
    $('verdict-title').textContent = 'The library could not start in this browser';
    $('why').replaceChildren(item(String(e.message ?? e)));
    throw e;
  }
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
