// The session policy: signed in or guest, the capability flags, who the user is and the
// endpoint URLs of the session.
#include <stdlib.h>
#include <string.h>

#include "vlauth_internal.h"

namespace {

// Working memory on the stack for the five endpoint URLs of a token of a usual size; longer
// ones take the heap.
const size_t k_url_buffer_size = 512;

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
// buffer that lives until the policy is read: the policy refers to them.
struct Urls {
  vlauth_string url[5];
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
  urls->url[i] = vlauth_string{start, base.len + path_len + tail_len};
  *at = start + urls->url[i].len;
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

// What the policy is made of besides the claims: the service hosts, and the reader it is
// handed to.
struct PolicyRequest {
  Base dist;
  Base music;
  vlauth_session_policy_reader read;
  void *context;
};

const vlauth_string k_null = {nullptr, 0};

// The policy of the claims `claims`, or a guest's when it is null, handed to the request's
// reader. Null when memory runs out or the reader fails.
void *session_policy(const PolicyRequest &request, const vlauth_claims *claims) {
  // Signed in when the subject is a valid GUID and the token has not expired.
  bool signed_in = claims != nullptr && claims->has_valid_guid && !claims->is_expired;
  vlauth_session_policy policy = {
      signed_in ? VLAUTH_MODE_SIGNED_IN : VLAUTH_MODE_GUEST,
      signed_in,                         // is_signed_in
      signed_in && claims->is_admin,     // is_admin
      signed_in,                         // can_use_cloud_library
      signed_in,                         // can_use_wishlist
      true,                              // can_import_local_files
      true,                              // can_add_custom_feeds
      k_null, k_null,                    // user_id, email
      k_null, k_null, k_null, k_null, k_null};  // the five URLs
  if (!signed_in) return request.read(&policy, request.context);

  // The user id and e-mail come straight from the claims. The URLs of a usual size are
  // printed on the stack; a URL is never cut.
  policy.user_id = claims->sub;
  policy.email = claims->email;
  char url_local[k_url_buffer_size];
  char *url_buf = url_local;
  size_t size = urls_size(request.dist, request.music, claims->sub.len);
  if (size > sizeof url_local) {
    url_buf = size == SIZE_MAX ? nullptr : static_cast<char *>(malloc(size));
    if (url_buf == nullptr) return nullptr;
  }
  Urls urls = print_urls(url_buf, request.dist, request.music, claims->sub.text, claims->sub.len);
  policy.user_feed_base_url = urls.url[0];
  policy.playlists_api_url = urls.url[1];
  policy.world_api_url = urls.url[2];
  policy.search_api_url = urls.url[3];
  policy.wishlist_api_url = urls.url[4];
  void *result = request.read(&policy, request.context);
  if (url_buf != url_local) free(url_buf);
  return result;
}

// The policy of a token's claims, made while they live: a vlauth_claims_reader, given a
// PolicyRequest.
void *claims_policy(const vlauth_claims *claims, void *context) {
  return session_policy(*static_cast<const PolicyRequest *>(context), claims);
}

}  // namespace

void *vlauth_read_session_policy(const char *token, int64_t now, const char *dist_base_url,
                                 const char *music_base_url, vlauth_session_policy_reader read,
                                 void *context, vlauth_verdict *verdict) {
  PolicyRequest request = {select_base(dist_base_url, DEFAULT_DIST_BASE_URL),
                           select_base(music_base_url, DEFAULT_MUSIC_BASE_URL), read, context};
  void *result;
  if (token == nullptr || token[0] == '\0') {
    result = session_policy(request, nullptr);
  } else {
    // A token the claims decoder refuses is a guest's. Memory running out, in the decoder or
    // in the policy, gives no policy at all: a session must not pass for a guest's because
    // memory ran out.
    vlauth_verdict claims_verdict;
    result = vlauth_read_claims(token, now, claims_policy, &request, &claims_verdict);
    if (claims_verdict.outcome == VLAUTH_REFUSED) result = session_policy(request, nullptr);
  }
  clear_error();
  verdict->outcome = result != nullptr ? VLAUTH_ANSWERED : VLAUTH_OUT_OF_MEMORY;
  return result;
}

extern "C" VLAUTH_API char *VLAUTH_CALL vlauth_session_policy_json(const char *token,
                                                                   int64_t now,
                                                                   const char *dist_base_url,
                                                                   const char *music_base_url) {
  vlauth_verdict verdict;
  return static_cast<char *>(vlauth_read_session_policy(
      token, now, dist_base_url, music_base_url, vlauth_write_session_policy, nullptr, &verdict));
}
