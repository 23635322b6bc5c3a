// Tokens for the inspector's tests: the tool's sample token (tools/sample_token.h) and any
// payload made into a token.
import { readFileSync } from 'node:fs';

const sampleHeader = readFileSync(new URL('../../sample_token.h', import.meta.url), 'utf8');

/** The tool's sample token: subject SAMPLE_SUB, "admin", expiring at 2100-01-01T00:00:00Z. */
export const SAMPLE_TOKEN = [...sampleHeader.slice(sampleHeader.indexOf('#define VLAUTH_SAMPLE_TOKEN '))
  .matchAll(/"([A-Za-z0-9_.=-]+)"/g)].map((m) => m[1]).join('');
export const SAMPLE_SUB = '11111111-2222-3333-4444-555555555555';

const base64url = (text) => Buffer.from(text).toString('base64url');

/** A token whose payload is `payload` (an object, or JSON text as it stands). */
export function token(payload) {
  const json = typeof payload === 'string' ? payload : JSON.stringify(payload);
  return `${base64url('{"alg":"none","typ":"JWT"}')}.${base64url(json)}.c2ln`;
}
