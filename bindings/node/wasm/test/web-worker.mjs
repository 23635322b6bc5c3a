// A page's module worker: loads the WebAssembly entry itself and answers with what a refusal
// and the self-test give there.
import { load } from '../index.mjs';

const vlauth = await load();
let message = null;
try {
  vlauth.cookieValue('not a token');
} catch (e) {
  message = `${e.name}: ${e.message}`;
}
postMessage({ message, selftest: vlauth.selftest(), guest: vlauth.sessionPolicy().mode });
