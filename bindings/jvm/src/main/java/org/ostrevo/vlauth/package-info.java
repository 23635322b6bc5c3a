/**
 * The sign-in session of the streaming client, handled without the network: the library's
 * twelve functions for Java and Kotlin, over JNI.
 *
 * <p>{@link org.ostrevo.vlauth.Vlauth} holds every function; {@link org.ostrevo.vlauth.Claims},
 * {@link org.ostrevo.vlauth.SessionPolicy} and {@link org.ostrevo.vlauth.LoginRequest} are its
 * typed results, and {@link org.ostrevo.vlauth.VlauthException} is a refusal with the library's
 * own message.
 *
 * <p><b>No signature is verified.</b> Only the payload of a token is decoded; the header is
 * ignored and the signature never checked, because the library holds no key. The results are
 * for a client's user interface, never for an authorization decision.
 *
 * <p>Every type in this package is non-null unless marked {@code @Nullable} (JSpecify), which
 * Kotlin sees as {@code String?}.
 */
@NullMarked
package org.ostrevo.vlauth;

import org.jspecify.annotations.NullMarked;
