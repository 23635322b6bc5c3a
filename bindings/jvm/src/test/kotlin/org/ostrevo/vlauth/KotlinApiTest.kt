package org.ostrevo.vlauth

import java.time.Instant
import java.util.Base64
import kotlinx.coroutines.Dispatchers
import kotlinx.coroutines.async
import kotlinx.coroutines.awaitAll
import kotlinx.coroutines.runBlocking
import kotlinx.coroutines.yield
import org.junit.jupiter.api.Assertions.assertEquals
import org.junit.jupiter.api.Assertions.assertNull
import org.junit.jupiter.api.Assertions.assertTrue
import org.junit.jupiter.api.Test
import org.junit.jupiter.api.assertThrows

/** The API as a Kotlin host uses it: properties, `String?`, `?.let`, `runCatching`, coroutines. */
class KotlinApiTest {
  private companion object {
    const val NOW = 1_700_000_000L
    const val USER = "0f8fad5b-d9cb-469f-a165-70867728950e"

    // Characters outside the BMP: two UTF-16 units in Kotlin, four UTF-8 bytes in the library.
    const val EMAIL = "ana\uD83C\uDFA7@example.com" // ana🎧@example.com
    const val PERMISSION = "play:\uD83D\uDE80" // play:🚀

    /** A session token around [payload]: no signature is ever checked, so any will do. */
    fun token(payload: String): String =
        "eyJhbGciOiJub25lIn0." +
            Base64.getUrlEncoder().withoutPadding().encodeToString(payload.toByteArray()) +
            ".c2ln"

    val SIGNED_IN =
        token(
            """{"sub":"$USER","email":"$EMAIL","iss":"vlauth-test","exp":${NOW + 60},""" +
                """"iat":$NOW,"permissions":["admin","$PERMISSION",7]}""")
  }

  /** Where a host keeps its settings: any of them may be missing. */
  private data class HostConfig(val distBaseUrl: String?, val musicBaseUrl: String?)

  @Test
  fun `claims read as properties, with characters outside the BMP intact`() {
    val claims = Vlauth.parseClaims(SIGNED_IN, NOW)

    assertEquals(USER, claims.sub)
    assertEquals(EMAIL, claims.email)
    assertEquals(listOf("admin", PERMISSION), claims.permissions)
    assertTrue(claims.isAdmin && claims.hasValidGuid() && !claims.isExpired)
    assertEquals(NOW + 60 to NOW, claims.exp to claims.iat)

    assertTrue(Vlauth.parseClaims(SIGNED_IN, Instant.ofEpochSecond(NOW + 60)).isExpired)
  }

  @Test
  fun `a policy from settings that may be absent, read with elvis and safe calls`() {
    val config = HostConfig(distBaseUrl = "https://dist.test//", musicBaseUrl = null)
    val savedToken: String? = SIGNED_IN

    val policy = Vlauth.sessionPolicy(savedToken, NOW, config.distBaseUrl, config.musicBaseUrl)
    assertEquals(SessionPolicy.Mode.SIGNED_IN, policy.mode)
    assertEquals(USER, policy.userId ?: "guest")
    assertEquals(EMAIL, policy.email)
    assertEquals("https://dist.test/music/$USER", policy.userFeedBaseUrl)
    assertEquals("https://music.example.com/search/api", policy.searchApiUrl)
    assertTrue(policy.isSignedIn && policy.isAdmin && policy.canUseWishlist())

    val noToken: String? = null
    val guest = Vlauth.sessionPolicy(noToken, NOW, config.distBaseUrl, config.musicBaseUrl)
    assertTrue(guest.mode == SessionPolicy.Mode.GUEST && !guest.isSignedIn)
    assertEquals("guest", guest.userId ?: "guest")
    assertNull(guest.email?.length)
    assertEquals(
        listOf<String?>(null, null, null, null, null),
        listOf(
            guest.userFeedBaseUrl,
            guest.playlistsApiUrl,
            guest.worldApiUrl,
            guest.searchApiUrl,
            guest.wishlistApiUrl))

    // An expired token is a guest's too, and is not refused.
    assertEquals(SessionPolicy.Mode.GUEST, Vlauth.sessionPolicy(SIGNED_IN, NOW + 60, null, null).mode)
  }

  @Test
  fun `a token found in a cookie header, or nothing, flows on through let`() {
    val header = "theme=dark; ov_token=$SIGNED_IN; lang=en"
    assertEquals("ov_token=$SIGNED_IN", Vlauth.extractToken(header)?.let(Vlauth::cookieValue))
    assertEquals(
        USER, Vlauth.extractToken(header)?.let { Vlauth.parseClaims(it, NOW).sub })

    val nothing: String? = Vlauth.extractToken("theme=dark; lang=en")
    assertNull(nothing?.let(Vlauth::cookieValue))
    assertEquals(SessionPolicy.Mode.GUEST, Vlauth.sessionPolicy(nothing, NOW, null, null).mode)
  }

  @Test
  fun `text goes to the library as UTF-8, in the login body and the redirect bytes`() {
    val request = Vlauth.loginRequest("https://auth.test/", EMAIL, "pa\"ss")
    assertEquals("POST" to "https://auth.test/api/login", request.method to request.url)
    assertEquals("""{"email":"$EMAIL","password":"pa\"ss"}""", request.body)

    val deepLink: String? = "/mix/\uD83C\uDFA7 1" // /mix/🎧 1
    assertEquals(
        "https://auth.test/login?redirect=%2Fmix%2F%F0%9F%8E%A7%201",
        Vlauth.webLoginUrl("https://auth.test", deepLink))
    for (none in listOf<String?>(null, "")) {
      assertEquals("https://auth.test/login", Vlauth.webLoginUrl("https://auth.test", none))
    }
  }

  @Test
  fun `a refusal is a VlauthException carrying the library's message`() {
    val refused =
        runCatching { Vlauth.loginRequest("https://auth.test", EMAIL, "") }.exceptionOrNull()
    assertEquals("empty password", (refused as? VlauthException)?.libraryMessage)
    assertEquals(refused?.message, (refused as? VlauthException)?.libraryMessage)

    val message =
        try {
          Vlauth.cookieValue("no token")
        } catch (e: VlauthException) {
          e.libraryMessage
        }
    assertEquals("invalid jwt", message)

    // A host that only knows IllegalArgumentException catches it too.
    assertThrows<IllegalArgumentException> { Vlauth.parseClaims("a.W10.c", NOW) }
  }

  @Test
  fun `two thousand coroutines each get their own refusals and results`() = runBlocking {
    // Every refusal the library can give through a String, each from one call.
    val refusals: List<Pair<String, () -> Any>> =
        listOf(
            "malformed jwt" to { Vlauth.parseClaims("a.b", NOW) },
            "invalid jwt base64url payload" to { Vlauth.parseClaims("a.=.c", NOW) },
            "jwt payload is not json object" to { Vlauth.parseClaimsJson("a.W10.c", NOW) },
            "invalid jwt" to { Vlauth.cookieValue("") },
            "invalid auth_base_url" to { Vlauth.webLoginUrl("ftp://auth.test", null) },
            "invalid email" to { Vlauth.loginRequestJson("https://auth.test", "ana", "pw") },
            "empty password" to { Vlauth.loginRequest("https://auth.test", EMAIL, "") },
        )
    // What the call threw: the library's message, or whatever else came instead (a message
    // that is not the function's own turns into OutOfMemoryError in the binding).
    fun refusal(call: () -> Any): String? =
        try {
          call()
          null
        } catch (e: VlauthException) {
          e.libraryMessage
        } catch (e: Throwable) {
          "$e"
        }

    val wrong =
        (0 until 2_000)
            .map { i ->
              async(Dispatchers.Default) {
                // Across the callers, every pair of refusals in either order.
                val (firstMessage, first) = refusals[i % refusals.size]
                val (secondMessage, second) = refusals[(i / refusals.size + i + 1) % refusals.size]
                val own = token("""{"sub":"$USER","email":"u$i@example.com"}""")
                val got = buildList {
                  add(refusal(first))
                  yield() // may resume on another thread, after others' refusals on this one
                  add(Vlauth.parseClaims(own, NOW).email)
                  add(refusal(second))
                }
                val want = listOf(firstMessage, "u$i@example.com", secondMessage)
                if (got == want) null else "caller $i: got $got, wanted $want"
              }
            }
            .awaitAll()
            .filterNotNull()
    assertEquals(emptyList<String>(), wrong.take(5), "${wrong.size} of 2000 callers")
  }
}
