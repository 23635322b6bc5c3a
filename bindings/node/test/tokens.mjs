// Tokens for the tests, made with what browsers and Node share (no Buffer).
// {"alg":"HS256","typ":"JWT"}
export const HEADER = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9';
export const SIGNATURE = 'c2lnbmF0dXJl';
export const GUID = '11111111-2222-3333-4444-555555555555';

// base64url of bytes (an array or Uint8Array) or of a string's UTF-8, without padding.
export function base64url(data) {
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A token whose payload is `payload`: an object (written with JSON.stringify) or the exact
// JSON text.
export function token(payload) {
  const text = typeof payload === 'string' ? payload : JSON.stringify(payload);
  return `${HEADER}.${base64url(text)}.${SIGNATURE}`;
}
