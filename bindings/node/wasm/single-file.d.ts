// Types of ostrevo-velunar-auth-session/wasm/single-file: the `/wasm` entry with the module
// inside the JavaScript; load() resolves to an object with exactly the API of the package's
// main entry.
import type * as native from '../index.js';

export type {
  Time,
  VlauthMessage,
  Claims,
  SessionPolicy,
  SessionPolicyOptions,
  LoginRequest,
} from '../index.js';
export { VlauthError } from '../index.js';

/** The package's API, as the main entry exports it. */
export type Vlauth = typeof native;

/** Compiles and instantiates the module once; every call resolves to the same object. */
export declare function load(): Promise<Vlauth>;

/** The size in bytes of the module's memory behind an object from load(): it grows only
 * when a call needs more than the module ever had, and never shrinks. */
export declare function memoryBytes(vlauth: Vlauth): number;
