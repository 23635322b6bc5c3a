// The bundled page: the package's /wasm entry as an application imports it. It decides the
// session policy of a sample token at a fixed time, shows it, and leaves it in
// window.result for the driver (run.mjs); a failure leaves { error }.
import { load } from 'ostrevo-velunar-auth-session/wasm';

// Unsigned; payload {"sub":"11111111-2222-3333-4444-555555555555","email":"listener@example.com",
// "exp":1893456000,"iat":1767225600,"permissions":["library:read"]}: valid until 2030.
const TOKEN = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9'
  + '.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJlbWFpbCI6Imxpc3RlbmVyQGV4YW1wbGUuY29tIiwiZXhwIjoxODkzNDU2MDAwLCJpYXQiOjE3NjcyMjU2MDAsInBlcm1pc3Npb25zIjpbImxpYnJhcnk6cmVhZCJdfQ'
  + '.c2lnbmF0dXJl';
const NOW = new Date('2026-01-01T00:00:00Z');

const FIELDS = ['mode', 'userId', 'isSignedIn', 'canUseWishlist', 'canUseCloudLibrary'];

load()
  .then((vlauth) => {
    const policy = vlauth.sessionPolicy(TOKEN, { now: NOW });
    for (const name of FIELDS) document.getElementById(name).textContent = String(policy[name]);
    window.result = Object.fromEntries(FIELDS.map((name) => [name, policy[name]]));
  })
  .catch((e) => {
    document.getElementById('error').textContent = e?.stack ?? String(e);
    window.result = { error: e?.stack ?? String(e) };
  });
