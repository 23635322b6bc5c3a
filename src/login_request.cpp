// The login request document: method, URL, content type and the credentials text of
// the e-mail and password sign-in, for the host to send itself.
#include <stdlib.h>
#include <string.h>

#include "vlauth_internal.h"

namespace {

const char k_login_path[] = "/api/login";
const size_t k_login_path_len = sizeof k_login_path - 1;
const size_t k_min_email_length = 3;
// Working memory on the stack for arguments of a usual size; longer ones take the heap.
const size_t k_url_local_size = 256;       // the login URL
const size_t k_credentials_pool_size = 1024;  // the credentials document
const size_t k_text_pool_size = 1024;      // its written text
// The root and two members of two values each.
const size_t k_credentials_values = 5;
const char k_method[] = "POST";
const char k_content_type[] = "application/json";

bool email_is_acceptable(const char *email) {
  if (email == nullptr || strchr(email, '@') == nullptr) return false;
  size_t len = strlen(email);
  return len >= k_min_email_length && is_valid_utf8(email, len);
}

// The compact text {"email":...,"password":...}, written into `text_pool` when it fits
// there (`*pooled`) and to the heap otherwise; its length in `*len`. Null when out of
// memory. The document refers to the caller's strings, which outlive it.
char *write_credentials(const char *email, const char *password, void *text_pool,
                        size_t text_pool_size, size_t *len, bool *pooled) {
  char doc_pool[k_credentials_pool_size];
  for (void *pool = doc_pool;; pool = nullptr) {
    bool doc_pooled;
    yyjson_mut_val *obj;
    yyjson_mut_doc *doc = new_sized_object_doc(&obj, k_credentials_values, pool, sizeof doc_pool,
                                               &doc_pooled);
    char *text = nullptr;
    bool ok = doc != nullptr && yyjson_mut_obj_add_str(doc, obj, "email", email) &&
              yyjson_mut_obj_add_str(doc, obj, "password", password);
    if (ok) text = write_doc_to(doc, text_pool, text_pool_size, len, pooled);
    yyjson_mut_doc_free(doc);
    // A pool that ran short after all: the same again on the heap.
    if (ok || !doc_pooled) return text;
  }
}

}  // namespace

void *vlauth_read_login_request(const char *auth_base_url, const char *email,
                                const char *password, vlauth_login_request_reader read,
                                void *context, vlauth_verdict *verdict) {
  size_t base_len;
  if (!is_valid_http_base_len(auth_base_url, &base_len)) {
    refuse(verdict, VLAUTH_MESSAGE_INVALID_AUTH_BASE_URL);
    return nullptr;
  }
  if (!email_is_acceptable(email)) {
    refuse(verdict, VLAUTH_MESSAGE_INVALID_EMAIL);
    return nullptr;
  }
  if (password == nullptr || password[0] == '\0') {
    refuse(verdict, VLAUTH_MESSAGE_EMPTY_PASSWORD);
    return nullptr;
  }
  if (!is_valid_utf8(password, strlen(password))) {
    refuse(verdict, VLAUTH_MESSAGE_INVALID_PASSWORD);
    return nullptr;
  }

  // The login URL: the trimmed base and the path, on the stack when it is short.
  verdict->outcome = VLAUTH_OUT_OF_MEMORY;  // from here on, a null is for want of memory
  size_t trimmed = trimmed_length(auth_base_url, base_len);
  if (trimmed > SIZE_MAX - k_login_path_len - 1) return nullptr;
  size_t url_len = trimmed + k_login_path_len;
  char url_local[k_url_local_size];
  char *url = url_local;
  if (url_len >= sizeof url_local) {
    url = static_cast<char *>(malloc(url_len + 1));
    if (url == nullptr) return nullptr;
  }
  memcpy(url, auth_base_url, trimmed);
  memcpy(url + trimmed, k_login_path, k_login_path_len + 1);

  // Both texts are valid UTF-8 by now, so the credentials text fails only for memory,
  // and then there is no request to describe.
  void *result = nullptr;
  char text_pool[k_text_pool_size];
  size_t credentials_len = 0;
  bool pooled = false;
  char *credentials = write_credentials(email, password, text_pool, sizeof text_pool,
                                        &credentials_len, &pooled);
  if (credentials != nullptr) {
    vlauth_login_request request = {{k_method, sizeof k_method - 1},
                                    {url, url_len},
                                    {k_content_type, sizeof k_content_type - 1},
                                    {credentials, credentials_len}};
    result = read(&request, context);
    if (!pooled) free(credentials);
  }
  if (url != url_local) free(url);
  if (result != nullptr) verdict->outcome = VLAUTH_ANSWERED;
  clear_error();
  return result;
}

extern "C" VLAUTH_API char *VLAUTH_CALL vlauth_build_login_request_json(
    const char *auth_base_url, const char *email, const char *password) {
  vlauth_verdict verdict;
  return static_cast<char *>(vlauth_read_login_request(auth_base_url, email, password,
                                                       vlauth_write_login_request, nullptr,
                                                       &verdict));
}
