// The benchmark tokens of the C library's benchmark (bench/vlauth_bench.cpp), made the same
// way, byte for byte: small (one permission), medium (40 permissions and the other claims a
// real service sends) and large (800 permissions); and one of this package's own,
// medium-long: the medium token's claims with 40 permissions of about 40 characters each
// (namespaced, as some services write them), where the cost per returned string shows most.
const GUID = '11111111-2222-3333-4444-555555555555';
// {"alg":"HS256","typ":"JWT"}
const HEADER_SEGMENT = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9';
const AREAS = ['library', 'playlist', 'catalog', 'feed', 'wishlist', 'world', 'search', 'device'];
const VERBS = ['read', 'write', 'share', 'sync'];

function base64url(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A placeholder signature of HMAC-SHA-256 size, from a fixed linear congruential sequence.
function signatureSegment() {
  const raw = [];
  let x = 12345;
  for (let i = 0; i < 32; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    raw.push(x >>> 24);
  }
  return base64url(raw);
}

// The i-th permission after "admin": short ("feed:read:00003", 15 to 20 characters) or long
// ("velunar.feed.read:tenant-eu-west:00003", 38 to 43).
const area = (i) => AREAS[i % 8];
const verb = (i) => VERBS[Math.floor(i / 8) % 4];
const serial = (i) => String(i).padStart(5, '0');
const shortPermission = (i) => `${area(i)}:${verb(i)}:${serial(i)}`;
const longPermission = (i) => `velunar.${area(i)}.${verb(i)}:tenant-eu-west:${serial(i)}`;

function payloadJson(permissions, extra, permission = shortPermission) {
  let p = `{"sub":"${GUID}","email":"listener@example.com",`;
  if (extra) p += '"name":"Example Listener","aud":"velunar-client",';
  p += '"iss":"https://auth.example.com","exp":4102444800,"iat":1700000000,';
  if (extra) {
    p += '"nbf":1700000000,"jti":"6f1c2a9e-0d3b-4c57-9a8e-2b7f4d1e0c93",';
    p += '"scope":"openid profile email offline_access","locale":"en-GB",';
  }
  p += '"permissions":["admin"';
  for (let i = 1; i < permissions; i++) {
    p += `,"${permission(i)}"`;
  }
  return p + ']}';
}

function makeToken(name, permissions, extra, permission) {
  const payload = payloadJson(permissions, extra, permission);
  const text = `${HEADER_SEGMENT}.${base64url(new TextEncoder().encode(payload))}.${signatureSegment()}`;
  return { name, text, payloadBytes: payload.length };
}

export const tokens = [
  makeToken('small', 1, false),
  makeToken('medium', 40, true),
  makeToken('medium-long', 40, true, longPermission),
  makeToken('large', 800, true),
];
