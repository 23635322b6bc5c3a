// Types of ostrevo-velunar-auth-session: the sign-in session of the streaming client.
//
// Numbers in the documents are JavaScript numbers: "exp" and "iat" beyond 2^53 (a far-off
// or saturated time) lose precision. The ...Json functions give the library's exact text.
// The documents' types and the messages come from the library's data model
// (lib/documents.d.ts, generated).
import type { Claims, LoginRequest, SessionPolicy, VlauthMessage } from './lib/documents.js';

export type { Claims, LoginRequest, SessionPolicy, VlauthMessage };

/** Seconds since the Unix epoch (an integer), or a Date (its whole seconds). */
export type Time = number | Date;

/** A refusal by the library; `message` is its text, a VlauthMessage. */
export declare class VlauthError extends Error {
  name: 'VlauthError';
  message: VlauthMessage;
}

export interface SessionPolicyOptions {
  /** The time at which expiry is judged; the current time when left out. */
  now?: Time | null;
  /** Base of the user's feed URL; "https://dist.example.com" when left out or empty. */
  distBaseUrl?: string | null;
  /** Base of the API URLs; "https://music.example.com" when left out or empty. */
  musicBaseUrl?: string | null;
}

/**
 * Which build of the library serves: 'native' (a prebuilt addon for this platform, or one
 * built in the package) or 'wasm' (the WebAssembly module, where no addon fits or with
 * VLAUTH_IMPL=wasm). The answers are the same.
 */
export declare const implementation: 'native' | 'wasm';
/** The library's version, "1.0.0". */
export declare const version: string;
/** The library's ABI version, 1. */
export declare const abiVersion: number;
/** Runs the library's self-test: 0 when it passes, else the number (1-5) of the failing step. */
export declare function selftest(): number;

/** True for exactly 36 characters of hex digits grouped 8-4-4-4-12 by "-". */
export declare function isValidGuid(guid: string): boolean;

/** The claims document of `token` at `now`; throws VlauthError when the token is refused. */
export declare function parseClaims(token: string, now?: Time | null): Claims;
/** The claims document as the library's exact JSON text. */
export declare function parseClaimsJson(token: string, now?: Time | null): string;

/** The session policy; a missing, empty, refused or expired token gives the guest policy. */
export declare function sessionPolicy(token?: string | null, options?: SessionPolicyOptions | null): SessionPolicy;
/** The session policy as the library's exact JSON text. */
export declare function sessionPolicyJson(token?: string | null, options?: SessionPolicyOptions | null): string;

/** The login request; throws VlauthError for a bad base URL, e-mail or password. */
export declare function loginRequest(authBaseUrl: string, email: string, password: string): LoginRequest;
/** The login request as the library's exact JSON text. */
export declare function loginRequestJson(authBaseUrl: string, email: string, password: string): string;

/** `<base>/login`, with `?redirect=<percent-encoded>` for a non-empty redirect; throws
 * VlauthError("invalid auth_base_url"). */
export declare function webLoginUrl(authBaseUrl: string, redirect?: string | null): string;

/** The token in cookie, query-string or URL text, or null. */
export declare function extractToken(text: string): string | null;
/** "ov_token=<token>"; throws VlauthError("invalid jwt") for text without the token shape. */
export declare function cookieValue(token: string): string;
