package org.ostrevo.vlauth;

import java.util.Arrays;
import org.jspecify.annotations.Nullable;

/**
 * The session policy: signed in or guest, six capability flags, the user's id and e-mail, and
 * the endpoint URLs of the session. An immutable value, read from the library's own document
 * (see {@link Vlauth#sessionPolicyJson(String, long, String, String)}).
 *
 * <p>For a guest, the user id, the e-mail and the five URLs are null.
 */
public final class SessionPolicy {
  /** Whose session it is. */
  public enum Mode {
    /** A token with a GUID subject that has not expired: the document's {@code "signed_in"}. */
    SIGNED_IN("signed_in"),
    /** No token, or one refused or expired: the document's {@code "guest"}. */
    GUEST("guest");

    private final String text;

    Mode(String text) {
      this.text = text;
    }

    /**
     * The mode as the document writes it.
     *
     * @return {@code "signed_in"} or {@code "guest"}
     */
    public String text() {
      return text;
    }

    static Mode of(String text) {
      for (Mode mode : values()) if (mode.text.equals(text)) return mode;
      throw new IllegalStateException("the vlauth library's document has the mode " + text);
    }
  }

  private final Mode mode;
  private final boolean signedIn;
  private final boolean admin;
  private final boolean cloudLibrary;
  private final boolean wishlist;
  private final boolean importLocalFiles;
  private final boolean addCustomFeeds;
  private final @Nullable String userId;
  private final @Nullable String email;
  private final @Nullable String userFeedBaseUrl;
  private final @Nullable String playlistsApiUrl;
  private final @Nullable String worldApiUrl;
  private final @Nullable String searchApiUrl;
  private final @Nullable String wishlistApiUrl;

  SessionPolicy(
      Mode mode,
      boolean signedIn,
      boolean admin,
      boolean cloudLibrary,
      boolean wishlist,
      boolean importLocalFiles,
      boolean addCustomFeeds,
      @Nullable String userId,
      @Nullable String email,
      @Nullable String userFeedBaseUrl,
      @Nullable String playlistsApiUrl,
      @Nullable String worldApiUrl,
      @Nullable String searchApiUrl,
      @Nullable String wishlistApiUrl) {
    this.mode = mode;
    this.signedIn = signedIn;
    this.admin = admin;
    this.cloudLibrary = cloudLibrary;
    this.wishlist = wishlist;
    this.importLocalFiles = importLocalFiles;
    this.addCustomFeeds = addCustomFeeds;
    this.userId = userId;
    this.email = email;
    this.userFeedBaseUrl = userFeedBaseUrl;
    this.playlistsApiUrl = playlistsApiUrl;
    this.worldApiUrl = worldApiUrl;
    this.searchApiUrl = searchApiUrl;
    this.wishlistApiUrl = wishlistApiUrl;
  }

  /**
   * Signed in or guest ({@code "mode"}).
   *
   * @return the mode
   */
  public Mode getMode() {
    return mode;
  }

  /**
   * {@code "isSignedIn"}.
   *
   * @return true when signed in
   */
  public boolean isSignedIn() {
    return signedIn;
  }

  /**
   * {@code "isAdmin"}: signed in with an administrator's token.
   *
   * @return true for an administrator
   */
  public boolean isAdmin() {
    return admin;
  }

  /**
   * {@code "canUseCloudLibrary"}.
   *
   * @return true when the cloud library may be offered
   */
  public boolean canUseCloudLibrary() {
    return cloudLibrary;
  }

  /**
   * {@code "canUseWishlist"}.
   *
   * @return true when the wishlist may be offered
   */
  public boolean canUseWishlist() {
    return wishlist;
  }

  /**
   * {@code "canImportLocalFiles"}.
   *
   * @return true when local files may be imported
   */
  public boolean canImportLocalFiles() {
    return importLocalFiles;
  }

  /**
   * {@code "canAddCustomFeeds"}.
   *
   * @return true when custom feeds may be added
   */
  public boolean canAddCustomFeeds() {
    return addCustomFeeds;
  }

  /**
   * {@code "userId"}: the token's subject.
   *
   * @return the user's id, null for a guest
   */
  public @Nullable String getUserId() {
    return userId;
  }

  /**
   * {@code "email"}: the token's e-mail address, whole.
   *
   * @return the e-mail address, null for a guest
   */
  public @Nullable String getEmail() {
    return email;
  }

  /**
   * {@code "userFeedBaseURL"}: the distribution base URL, then {@code "/music/<user id>"}.
   *
   * @return the URL, null for a guest
   */
  public @Nullable String getUserFeedBaseUrl() {
    return userFeedBaseUrl;
  }

  /**
   * {@code "playlistsApiURL"}: the music base URL, then {@code "/playlists/api?format=json"}.
   *
   * @return the URL, null for a guest
   */
  public @Nullable String getPlaylistsApiUrl() {
    return playlistsApiUrl;
  }

  /**
   * {@code "worldApiURL"}: the music base URL, then {@code "/world/api"}.
   *
   * @return the URL, null for a guest
   */
  public @Nullable String getWorldApiUrl() {
    return worldApiUrl;
  }

  /**
   * {@code "searchApiURL"}: the music base URL, then {@code "/search/api"}.
   *
   * @return the URL, null for a guest
   */
  public @Nullable String getSearchApiUrl() {
    return searchApiUrl;
  }

  /**
   * {@code "wishlistApiURL"}: the music base URL, then {@code "/wishlist/api/mine"}.
   *
   * @return the URL, null for a guest
   */
  public @Nullable String getWishlistApiUrl() {
    return wishlistApiUrl;
  }

  @Override
  public boolean equals(@Nullable Object other) {
    if (this == other) return true;
    if (!(other instanceof SessionPolicy)) return false;
    SessionPolicy o = (SessionPolicy) other;
    return mode == o.mode
        && signedIn == o.signedIn
        && admin == o.admin
        && cloudLibrary == o.cloudLibrary
        && wishlist == o.wishlist
        && importLocalFiles == o.importLocalFiles
        && addCustomFeeds == o.addCustomFeeds
        && same(userId, o.userId)
        && same(email, o.email)
        && same(userFeedBaseUrl, o.userFeedBaseUrl)
        && same(playlistsApiUrl, o.playlistsApiUrl)
        && same(worldApiUrl, o.worldApiUrl)
        && same(searchApiUrl, o.searchApiUrl)
        && same(wishlistApiUrl, o.wishlistApiUrl);
  }

  private static boolean same(@Nullable String a, @Nullable String b) {
    return a == null ? b == null : a.equals(b);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(
        new Object[] {
          mode,
          signedIn,
          admin,
          cloudLibrary,
          wishlist,
          importLocalFiles,
          addCustomFeeds,
          userId,
          email,
          userFeedBaseUrl,
          playlistsApiUrl,
          worldApiUrl,
          searchApiUrl,
          wishlistApiUrl
        });
  }

  @Override
  public String toString() {
    return "SessionPolicy{mode="
        + mode.text
        + ", isSignedIn="
        + signedIn
        + ", isAdmin="
        + admin
        + ", canUseCloudLibrary="
        + cloudLibrary
        + ", canUseWishlist="
        + wishlist
        + ", canImportLocalFiles="
        + importLocalFiles
        + ", canAddCustomFeeds="
        + addCustomFeeds
        + ", userId="
        + userId
        + ", email="
        + email
        + ", userFeedBaseURL="
        + userFeedBaseUrl
        + ", playlistsApiURL="
        + playlistsApiUrl
        + ", worldApiURL="
        + worldApiUrl
        + ", searchApiURL="
        + searchApiUrl
        + ", wishlistApiURL="
        + wishlistApiUrl
        + "}";
  }
}
