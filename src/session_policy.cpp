// The session policy: signed in or guest, the capability flags, who the user is and the
// endpoint URLs of the session.
#include <stdlib.h>
#include <string.h>

#include "vlauth_internal.h"

namespace {

// Working memory on the stack for the five endpoint URLs and the policy document of a
// token of a usual size; anything larger takes the heap.
const size_t k_url_buffer_size = 512;
const size_t k_doc_pool_size = 1536;

const char k_user_feed_path[] = "/music/";
const char k_playlists_path[] = "/playlists/api?format=json";
const char k_world_path[] = "/world/api";
const char k_search_path[] = "/search/api";
const char k_wishlist_path[] = "/wishlist/api/mine";

struct Base {
  const char *text;
  size_t len;  // without its trailing slashes
};

Base select_base(const char *given, const char *fallback) {
  const char *text = (given == nullptr || given[0] == '\0') ? fallback : given;
  return Base{text, trimmed_length(text, strlen(text))};
}

// The five endpoint URLs of a signed-in session, printed one after another into one
// buffer that lives until the document is written: the document refers to them.
struct Urls {
  const char *text[5];
  size_t len[5];
};

// a + b, or SIZE_MAX when that cannot be represented.
size_t add_size(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// The bytes the five URLs take together; SIZE_MAX when that cannot be represented.
size_t urls_size(Base dist, Base music, size_t user_id_len) {
  size_t paths = (sizeof k_user_feed_path - 1) + (sizeof k_playlists_path - 1) +
                 (sizeof k_world_path - 1) + (sizeof k_search_path - 1) +
                 (sizeof k_wishlist_path - 1);
  size_t n = add_size(paths, user_id_len);
  n = add_size(n, dist.len);
  for (int i = 0; i < 4; ++i) n = add_size(n, music.len);
  return n;
}

// Appends `base` + `path` (+ `tail`) at `*at` and notes URL `i`.
void print_url(Urls *urls, size_t i, char **at, Base base, const char *path, size_t path_len,
               const char *tail, size_t tail_len) {
  char *start = *at;
  memcpy(start, base.text, base.len);
  memcpy(start + base.len, path, path_len);
  if (tail_len != 0) memcpy(start + base.len + path_len, tail, tail_len);
  urls->text[i] = start;
  urls->len[i] = base.len + path_len + tail_len;
  *at = start + urls->len[i];
}
#define PRINT_URL(urls, i, at, base, path, tail, tail_len) \
  print_url((urls), (i), (at), (base), (path), sizeof(path) - 1, (tail), (tail_len))

// Prints the five URLs into `out`, which has urls_size() bytes.
Urls print_urls(char *out, Base dist, Base music, const char *user_id, size_t user_id_len) {
  Urls urls;
  char *at = out;
  PRINT_URL(&urls, 0, &at, dist, k_user_feed_path, user_id, user_id_len);
  PRINT_URL(&urls, 1, &at, music, k_playlists_path, nullptr, 0);
  PRINT_URL(&urls, 2, &at, music, k_world_path, nullptr, 0);
  PRINT_URL(&urls, 3, &at, music, k_search_path, nullptr, 0);
  PRINT_URL(&urls, 4, &at, music, k_wishlist_path, nullptr, 0);
  return urls;
}

bool add_signed_in_members(yyjson_mut_doc *doc, yyjson_mut_val *obj, bool admin,
                           const char *user_id, const char *email, const Urls &urls) {
  return yyjson_mut_obj_add_str(doc, obj, "mode", "signed_in") &&
         yyjson_mut_obj_add_bool(doc, obj, "isSignedIn", true) &&
         yyjson_mut_obj_add_bool(doc, obj, "isAdmin", admin) &&
         yyjson_mut_obj_add_bool(doc, obj, "canUseCloudLibrary", true) &&
         yyjson_mut_obj_add_bool(doc, obj, "canUseWishlist", true) &&
         yyjson_mut_obj_add_bool(doc, obj, "canImportLocalFiles", true) &&
         yyjson_mut_obj_add_bool(doc, obj, "canAddCustomFeeds", true) &&
         yyjson_mut_obj_add_str(doc, obj, "userId", user_id) &&
         yyjson_mut_obj_add_str(doc, obj, "email", email) &&
         yyjson_mut_obj_add_strn(doc, obj, "userFeedBaseURL", urls.text[0], urls.len[0]) &&
         yyjson_mut_obj_add_strn(doc, obj, "playlistsApiURL", urls.text[1], urls.len[1]) &&
         yyjson_mut_obj_add_strn(doc, obj, "worldApiURL", urls.text[2], urls.len[2]) &&
         yyjson_mut_obj_add_strn(doc, obj, "searchApiURL", urls.text[3], urls.len[3]) &&
         yyjson_mut_obj_add_strn(doc, obj, "wishlistApiURL", urls.text[4], urls.len[4]);
}

bool add_guest_members(yyjson_mut_doc *doc, yyjson_mut_val *obj) {
  return yyjson_mut_obj_add_str(doc, obj, "mode", "guest") &&
         yyjson_mut_obj_add_bool(doc, obj, "isSignedIn", false) &&
         yyjson_mut_obj_add_bool(doc, obj, "isAdmin", false) &&
         yyjson_mut_obj_add_bool(doc, obj, "canUseCloudLibrary", false) &&
         yyjson_mut_obj_add_bool(doc, obj, "canUseWishlist", false) &&
         yyjson_mut_obj_add_bool(doc, obj, "canImportLocalFiles", true) &&
         yyjson_mut_obj_add_bool(doc, obj, "canAddCustomFeeds", true) &&
         yyjson_mut_obj_add_null(doc, obj, "userId") &&
         yyjson_mut_obj_add_null(doc, obj, "email") &&
         yyjson_mut_obj_add_null(doc, obj, "userFeedBaseURL") &&
         yyjson_mut_obj_add_null(doc, obj, "playlistsApiURL") &&
         yyjson_mut_obj_add_null(doc, obj, "worldApiURL") &&
         yyjson_mut_obj_add_null(doc, obj, "searchApiURL") &&
         yyjson_mut_obj_add_null(doc, obj, "wishlistApiURL");
}

const char *string_value(yyjson_mut_val *v) {
  return yyjson_mut_is_str(v) ? yyjson_mut_get_str(v) : "";
}

// What the policy document says. The user id and e-mail come straight from the claims,
// which stay readable until the document is written: the document refers to them.
struct Session {
  bool signed_in;
  bool admin;
  const char *user_id;
  const char *email;
  Urls urls;
};

// The root and fourteen members of two values each; the document copies no string.
const size_t k_policy_values = 29;

// Builds the policy document, in `pool` when it fits there, and hands it to `read`. Null
// when any part of it cannot be stored or `read` fails: never a document with a member
// missing.
void *read_policy(const Session &s, void *pool, size_t pool_size, vlauth_document_reader read,
                  void *context) {
  bool pooled;
  yyjson_mut_val *obj;
  yyjson_mut_doc *doc = new_sized_object_doc(&obj, k_policy_values, pool, pool_size, &pooled);
  bool ok = doc != nullptr &&
            (s.signed_in ? add_signed_in_members(doc, obj, s.admin, s.user_id, s.email, s.urls)
                         : add_guest_members(doc, obj));
  void *result = ok ? read(doc, context) : nullptr;
  yyjson_mut_doc_free(doc);
  // A pool that ran short after all: the same again on the heap.
  return ok || !pooled ? result : read_policy(s, nullptr, 0, read, context);
}

// What the policy is made of besides the claims: the service hosts, and the reader it is
// handed to.
struct PolicyRequest {
  Base dist;
  Base music;
  vlauth_document_reader read;
  void *context;
};

// The policy of the claims document `claims`, or a guest's when it is null, handed to the
// request's reader. Null when memory runs out or the reader fails.
void *session_policy(const PolicyRequest &request, yyjson_mut_doc *claims) {
  // Signed in when the subject is a valid GUID and the token has not expired; an absent
  // or non-boolean "isExpired" counts as not expired.
  yyjson_mut_val *root = yyjson_mut_doc_get_root(claims);
  Session session = {false, false, "", "", Urls()};
  session.signed_in = yyjson_mut_is_true(yyjson_mut_obj_get(root, "hasValidGuid")) &&
                      !yyjson_mut_is_true(yyjson_mut_obj_get(root, "isExpired"));
  // The URLs of a usual size are printed on the stack; a URL is never cut.
  char url_local[k_url_buffer_size];
  char *url_buf = url_local;
  void *result = nullptr;
  if (session.signed_in) {
    session.admin = yyjson_mut_is_true(yyjson_mut_obj_get(root, "isAdmin"));
    session.user_id = string_value(yyjson_mut_obj_get(root, "sub"));
    session.email = string_value(yyjson_mut_obj_get(root, "email"));
    size_t user_id_len = strlen(session.user_id);
    size_t size = urls_size(request.dist, request.music, user_id_len);
    if (size > sizeof url_local) {
      url_buf = size == SIZE_MAX ? nullptr : static_cast<char *>(malloc(size));
    }
    if (url_buf != nullptr) {
      session.urls =
          print_urls(url_buf, request.dist, request.music, session.user_id, user_id_len);
    }
  }
  if (url_buf != nullptr) {
    char doc_pool[k_doc_pool_size];
    result = read_policy(session, doc_pool, sizeof doc_pool, request.read, request.context);
    if (url_buf != url_local) free(url_buf);
  }
  return result;
}

// The policy of a token's claims, made while the claims document lives: a
// vlauth_document_reader, given a PolicyRequest.
void *claims_policy(yyjson_mut_doc *claims, void *context) {
  return session_policy(*static_cast<const PolicyRequest *>(context), claims);
}

}  // namespace

void *vlauth_read_session_policy(const char *token, int64_t now, const char *dist_base_url,
                                 const char *music_base_url, vlauth_document_reader read,
                                 void *context) {
  PolicyRequest request = {select_base(dist_base_url, DEFAULT_DIST_BASE_URL),
                           select_base(music_base_url, DEFAULT_MUSIC_BASE_URL), read, context};
  void *result;
  if (token == nullptr || token[0] == '\0') {
    result = session_policy(request, nullptr);
  } else {
    // A token the claims decoder refuses is a guest's. Memory running out, in the decoder or
    // in the policy, gives no policy at all: a session must not pass for a guest's because
    // memory ran out.
    bool no_memory;
    result = vlauth_read_claims(token, now, claims_policy, &request, &no_memory);
    if (result == nullptr && !no_memory) result = session_policy(request, nullptr);
  }
  clear_error();
  return result;
}

extern "C" VLAUTH_API char *VLAUTH_CALL vlauth_session_policy_json(const char *token,
                                                                   int64_t now,
                                                                   const char *dist_base_url,
                                                                   const char *music_base_url) {
  return static_cast<char *>(vlauth_read_session_policy(token, now, dist_base_url,
                                                        music_base_url, vlauth_write_document,
                                                        nullptr));
}
