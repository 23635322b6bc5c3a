// The ES-module entry: the same API object as the CommonJS entry, by name and as default.
import { createRequire } from 'node:module';

const vlauth = createRequire(import.meta.url)('./index.js');

export default vlauth;
export const {
  VlauthError,
  implementation,
  version,
  abiVersion,
  selftest,
  isValidGuid,
  parseClaims,
  parseClaimsJson,
  sessionPolicy,
  sessionPolicyJson,
  loginRequest,
  loginRequestJson,
  webLoginUrl,
  extractToken,
  cookieValue,
} = vlauth;
