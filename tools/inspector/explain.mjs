// The inspector's texts: times, durations, where a refused token goes wrong and why a session
// is a guest. Each says exactly what `vlauth inspect` says (tools/time_text.cpp,
// tools/vlauth_cli.cpp), so that page and tool explain alike. Times are BigInt seconds since
// the epoch, as the library's signed 64-bit integers are; nothing here reads the clock.

const DAY = 86400n;

const floorDiv = (a, b) => (a >= 0n ? a / b : -((-a + b - 1n) / b));
const pad = (n, width = 2) => String(n).padStart(width, '0');

// Proleptic Gregorian date of a day count since 1970-01-01 (400-year eras of 146097 days,
// years counted from March).
function civilFromDays(days) {
  const z = days + 719468n;
  const era = floorDiv(z, 146097n);
  const doe = z - era * 146097n;
  const yoe = (doe - doe / 1460n + doe / 36524n - doe / 146096n) / 365n;
  const doy = doe - (365n * yoe + yoe / 4n - yoe / 100n);
  const mp = (5n * doy + 2n) / 153n;
  const day = doy - (153n * mp + 2n) / 5n + 1n;
  const month = mp < 10n ? mp + 3n : mp - 9n;
  return { year: yoe + era * 400n + (month <= 2n ? 1n : 0n), month, day };
}

function daysFromCivil(year, month, day) {
  const y = month <= 2n ? year - 1n : year;
  const era = floorDiv(y, 400n);
  const yoe = y - era * 400n;
  const doy = (153n * (month > 2n ? month - 3n : month + 9n) + 2n) / 5n + day - 1n;
  return era * 146097n + yoe * 365n + yoe / 4n - yoe / 100n + doy - 719468n;
}

/** "2023-11-14T22:13:20Z"; years outside 0000..9999 take a sign and the digits they need. */
export function isoUtc(seconds) {
  const days = floorDiv(seconds, DAY);
  const rest = seconds - days * DAY;
  const { year, month, day } = civilFromDays(days);
  const y = year >= 0n && year <= 9999n ? pad(year, 4) : (year < 0n ? '-' : '+') + String(year < 0n ? -year : year);
  return `${y}-${pad(month)}-${pad(day)}T${pad(rest / 3600n)}:${pad((rest / 60n) % 60n)}:${pad(rest % 60n)}Z`;
}

const plural = (n, unit) => `${n} ${unit}${n === 1n ? '' : 's'}`;

/** A span in its two largest units: "45 s", "1 min 30 s", "2 h 13 min", "1 day 4 h", "76 years 5 days". */
export function durationText(seconds) {
  const with2 = (first, n, second) => (n === 0n ? first : `${first} ${second}`);
  if (seconds < 60n) return `${seconds} s`;
  if (seconds < 3600n) return with2(`${seconds / 60n} min`, seconds % 60n, `${seconds % 60n} s`);
  if (seconds < DAY) {
    const m = (seconds % 3600n) / 60n;
    return with2(`${seconds / 3600n} h`, m, `${m} min`);
  }
  const year = 365n * DAY;
  if (seconds < year) {
    const h = (seconds % DAY) / 3600n;
    return with2(plural(seconds / DAY, 'day'), h, `${h} h`);
  }
  const d = (seconds % year) / DAY;
  return with2(plural(seconds / year, 'year'), d, plural(d, 'day'));
}

const distance = (a, b) => (a > b ? a - b : b - a);

/**
 * A time as the tool's --now takes it: seconds since the epoch ("1700000000", "-5"), a UTC
 * stamp "YYYY-MM-DDTHH:MM:SSZ" or a date "YYYY-MM-DD" (its midnight, UTC); null otherwise.
 */
export function parseTime(text) {
  if (/^-?\d+$/.test(text)) {
    const value = BigInt(text);
    return value < -(2n ** 63n) || value >= 2n ** 63n ? null : value;
  }
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})Z)?$/.exec(text);
  if (m === null) return null;
  const [y, mo, d, hh, mi, ss] = m.slice(1).map((v) => (v === undefined ? 0 : Number(v)));
  const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
  const monthDays = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || hh > 23 || mi > 59 || ss > 59) {
    return null;
  }
  return daysFromCivil(BigInt(y), BigInt(mo), BigInt(d)) * DAY + BigInt(hh * 3600 + mi * 60 + ss);
}

/** "issued 3 days ago" and the like, as the tool's iat line says it; null without an iat. */
export function issuedText(iat, now) {
  if (iat === 0n) return null;
  const span = durationText(distance(iat, now));
  return iat <= now ? `issued ${span} ago` : `${span} in the future`;
}

/** The expiry as the tool's exp line says it (after the UTC stamp). */
export function expiryText(exp, now, expired) {
  if (exp === 0n) return 'never expires: no exp';
  if (exp < 0n) return 'not after 1970: never expires';
  const span = durationText(distance(exp, now));
  if (expired) return `expired ${span} ago`;
  if (now <= 0n) return 'not expired: no current time';
  return `expires in ${span}`;
}

const SEGMENTS = ['header', 'payload', 'signature'];

/**
 * The explanation of a refused token, from the fault finder's answer (`fault`: step,
 * message, reason, segment, offset, segmentOffset, decodedOffset or null, decodedLength):
 * `why` ("malformed jwt: the payload is empty"), and where the token is not empty, `at` (the
 * position) and `pointer` (an excerpt of the token and a caret under the offending byte).
 * Offsets count UTF-8 bytes, as the library does.
 */
export function describeFault(token, fault) {
  const why = `${fault.message}: ${fault.reason}`;
  const bytes = new TextEncoder().encode(token);
  const length = bytes.length;
  if (length === 0) return { why, at: null, pointer: null };
  const { offset, segmentOffset } = fault;
  const segment = SEGMENTS[fault.segment];
  const starts = [0];
  bytes.forEach((b, i) => { if (b === 0x2e) starts.push(i + 1); });
  const start = offset - segmentOffset;
  const next = starts.find((s) => s > start);
  const segmentLength = (next === undefined ? length + 1 : next) - 1 - start;
  let at;
  if (offset === length) at = 'at the end of the token';
  else if (segmentOffset === segmentLength) at = `at the end of the ${segment}`;
  else at = `at ${segment} character ${segmentOffset + 1} (token character ${offset + 1})`;
  if (fault.decodedOffset !== null) {
    at += fault.decodedOffset < fault.decodedLength
      ? `; decoded payload byte ${fault.decodedOffset + 1} of ${fault.decodedLength}`
      : `; the end of the decoded payload (${fault.decodedLength} bytes)`;
  }
  const from = offset >= 30 ? offset - 30 : 0;
  const to = Math.min(length, offset + 31);
  const shown = printable(new TextDecoder().decode(bytes.subarray(from, to)));
  const excerpt = (from > 0 ? '…' : '') + shown + (to < length ? '…' : '');
  const caret = ' '.repeat((from > 0 ? 1 : 0) + (offset - from)) + '^';
  return { why, at, pointer: [excerpt, caret] };
}

/** Control characters shown as \xNN, as the tool shows them, never written raw. */
export function printable(text) {
  return text.replace(/[\x00-\x1f\x7f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);
}

/**
 * Why the session is a guest, each reason the policy acts on, in the tool's words; empty for
 * a signed-in session. `claims` is null when the library refused the token (then `refusal` is
 * the fault's `why`).
 */
export function guestReasons({ token, claims, refusal, now }) {
  if (token === '') return ['no token'];
  if (claims === null) return [refusal];
  const reasons = [];
  if (claims.sub === '') reasons.push('no subject (sub)');
  else if (!claims.hasValidGuid) reasons.push('the subject (sub) is not a GUID');
  if (claims.isExpired) {
    reasons.push(`expired ${durationText(distance(claims.exp, now))} ago, at ${isoUtc(claims.exp)}`);
  }
  return reasons;
}

/**
 * The claims document's exp and iat exactly, as BigInt: JSON.parse would round an integer
 * beyond 2^53. The document is the library's compact text, whose keys are never inside a
 * string unescaped.
 */
export function exactTimes(document) {
  const m = /,"exp":(-?\d+),"iat":(-?\d+),/.exec(document);
  return { exp: BigInt(m[1]), iat: BigInt(m[2]) };
}

/**
 * The payload segment of a token that has the shape of one, decoded from base64url as the
 * library decodes it (trailing "=" dropped, a surplus last character ignored); null when
 * it holds a character outside the alphabet.
 */
export function decodePayload(token) {
  const payload = token.split('.')[1].replace(/=+$/, '');
  if (!/^[A-Za-z0-9_-]*$/.test(payload)) return null;
  const whole = payload.length % 4 === 1 ? payload.slice(0, -1) : payload;
  const binary = atob(whole.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/**
 * The decoded payload around byte `offset` (at most `around` bytes each side) as three
 * texts: before, the character holding that byte (empty at the end), after; and whether
 * either side was cut. Control characters are shown as \xNN.
 */
export function payloadAround(bytes, offset, around = 300) {
  const decoder = new TextDecoder();
  const from = Math.max(0, offset - around);
  const to = Math.min(bytes.length, offset + around);
  let end = offset;
  if (end < bytes.length) {
    end += 1;
    while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end += 1;
  }
  return {
    before: printable(decoder.decode(bytes.subarray(from, offset))),
    at: printable(decoder.decode(bytes.subarray(offset, end))),
    after: printable(decoder.decode(bytes.subarray(end, Math.max(end, to)))),
    cutBefore: from > 0,
    cutAfter: to < bytes.length,
  };
}
