// The writers: each typed value as the compact JSON text of its export, built through yyjson
// member by member in the order of documents_table.h. The documents copy no strings: they refer
// to the value's, which outlive the writing.
#include <string.h>

#include "vlauth_internal.h"

#define VLAUTH_TEXT(name, text) text,
extern "C" const char *const vlauth_message_texts[] = {VLAUTH_MESSAGES(VLAUTH_TEXT)};
extern "C" const char *const vlauth_session_policy_mode_texts[] = {
    VLAUTH_SESSION_POLICY_MODE_VALUES(VLAUTH_TEXT)};
#undef VLAUTH_TEXT

namespace {

// The members' code is small and runs once per member: inlined, the writer of each document
// becomes the straight list of its members.
#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ALWAYS_INLINE inline
#endif

// Room on the stack for the document of a value of a usual size (a claims document with a few
// dozen permissions); a larger one takes the heap.
const size_t k_doc_pool_size = 3072;

// A member's key: a literal of the table, whose length is known when compiled. Keys and
// enumeration values are plain letters, digits and "_" (scripts/schema.mjs allows no other),
// which JSON writes as they are: the writer copies them without looking for characters to
// escape.
struct Key {
  const char *text;
  size_t len;
};

// Sets `v` to the string `s`; the writer looks for characters to escape once, here.
ALWAYS_INLINE void set_string(yyjson_mut_val *v, vlauth_string s) {
  bool plain = unsafe_yyjson_is_str_noesc(s.text, s.len);
  unsafe_yyjson_set_tag(v, YYJSON_TYPE_STR, plain ? YYJSON_SUBTYPE_NOESC : YYJSON_SUBTYPE_NONE,
                        s.len);
  v->uni.str = s.text;
}

// A new member of `obj`, its key and its value made at once and in order: the value for the
// caller to set. Null when there is no room for them.
ALWAYS_INLINE yyjson_mut_val *new_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key) {
  yyjson_mut_val *k = unsafe_yyjson_mut_val(doc, 2);
  if (k == nullptr) return nullptr;
  unsafe_yyjson_set_tag(k, YYJSON_TYPE_STR, YYJSON_SUBTYPE_NOESC, key.len);
  k->uni.str = key.text;
  unsafe_yyjson_mut_obj_add(obj, k, k + 1, unsafe_yyjson_get_len(obj));
  return k + 1;
}

// One member of each kind: false when it cannot be stored.
ALWAYS_INLINE bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key,
                              vlauth_string s) {
  yyjson_mut_val *v = new_member(doc, obj, key);
  if (v == nullptr) return false;
  if (s.text == nullptr) {
    unsafe_yyjson_set_null(v);
  } else {
    set_string(v, s);
  }
  return true;
}
ALWAYS_INLINE bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key, bool b) {
  yyjson_mut_val *v = new_member(doc, obj, key);
  if (v != nullptr) unsafe_yyjson_set_bool(v, b);
  return v != nullptr;
}
ALWAYS_INLINE bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key, int64_t n) {
  yyjson_mut_val *v = new_member(doc, obj, key);
  if (v != nullptr) unsafe_yyjson_set_sint(v, n);
  return v != nullptr;
}
ALWAYS_INLINE bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key,
                       vlauth_string_list list) {
  yyjson_mut_val *arr = new_member(doc, obj, key);
  if (arr == nullptr) return false;
  unsafe_yyjson_set_arr(arr, 0);
  for (size_t i = 0; i < list.count; ++i) {
    yyjson_mut_val *item = unsafe_yyjson_mut_val(doc, 1);
    if (item == nullptr) return false;
    set_string(item, list.items[i]);
    yyjson_mut_arr_append(arr, item);
  }
  return true;
}
ALWAYS_INLINE bool add_enumeration(yyjson_mut_doc *doc, yyjson_mut_val *obj, Key key,
                            const char *const *texts, int index) {
  yyjson_mut_val *v = new_member(doc, obj, key);
  if (v == nullptr) return false;
  // The values, like the keys, are plain letters and "_".
  unsafe_yyjson_set_tag(v, YYJSON_TYPE_STR, YYJSON_SUBTYPE_NOESC, strlen(texts[index]));
  v->uni.str = texts[index];
  return true;
}

// The values a member takes in a document: its key and its value, and a list's items.
size_t member_values(vlauth_string) { return 2; }
size_t member_values(bool) { return 2; }
size_t member_values(int64_t) { return 2; }
size_t member_values(int) { return 2; }
size_t member_values(vlauth_string_list list) { return 2 + list.count; }

#define KEY(key) (Key{key, sizeof(key) - 1})
#define ADD_MEMBER_STRING(v, field, key, values) add_member(doc, obj, KEY(key), v->field)
#define ADD_MEMBER_STRING_OR_NULL ADD_MEMBER_STRING
#define ADD_MEMBER_BOOLEAN ADD_MEMBER_STRING
#define ADD_MEMBER_INT64 ADD_MEMBER_STRING
#define ADD_MEMBER_STRING_LIST ADD_MEMBER_STRING
#define ADD_MEMBER_ENUMERATION(v, field, key, values) \
  add_enumeration(doc, obj, KEY(key), values, v->field)

// The document's members added in order: false when any of them cannot be stored.
#define ADD_ONE(field, key, kind, values) &&ADD_MEMBER_##kind(v, field, key, values)
#define COUNT_ONE(field, key, kind, values) +member_values(v->field)

bool add_members(yyjson_mut_doc *doc, yyjson_mut_val *obj, const vlauth_claims *v) {
  return true VLAUTH_CLAIMS_MEMBERS(ADD_ONE);
}
bool add_members(yyjson_mut_doc *doc, yyjson_mut_val *obj, const vlauth_session_policy *v) {
  return true VLAUTH_SESSION_POLICY_MEMBERS(ADD_ONE);
}
bool add_members(yyjson_mut_doc *doc, yyjson_mut_val *obj, const vlauth_login_request *v) {
  return true VLAUTH_LOGIN_REQUEST_MEMBERS(ADD_ONE);
}
// The root and every member's values: the document takes one block of them.
size_t document_values(const vlauth_claims *v) { return 1 VLAUTH_CLAIMS_MEMBERS(COUNT_ONE); }
size_t document_values(const vlauth_session_policy *v) {
  return 1 VLAUTH_SESSION_POLICY_MEMBERS(COUNT_ONE);
}
size_t document_values(const vlauth_login_request *v) {
  return 1 VLAUTH_LOGIN_REQUEST_MEMBERS(COUNT_ONE);
}
#undef ADD_ONE
#undef COUNT_ONE

// The value's document written as compact text (released with free()), built in `pool` when
// it fits there. Null when any part of it cannot be stored: never a document with a member
// missing.
template <typename Value>
char *write_value(const Value *v, void *pool, size_t pool_size) {
  bool pooled;
  yyjson_mut_val *obj;
  yyjson_mut_doc *doc = new_sized_object_doc(&obj, document_values(v), pool, pool_size, &pooled);
  bool ok = doc != nullptr && add_members(doc, obj, v);
  char *text = ok ? yyjson_mut_write_opts(doc, 0, nullptr, nullptr, nullptr) : nullptr;
  yyjson_mut_doc_free(doc);
  // A pool that ran short after all: the same again on the heap.
  return ok || !pooled ? text : write_value(v, nullptr, 0);
}

template <typename Value>
void *write_on_stack(const Value *v) {
  char pool[k_doc_pool_size];
  return write_value(v, pool, sizeof pool);
}

}  // namespace

void *vlauth_write_claims(const vlauth_claims *claims, void *) { return write_on_stack(claims); }

void *vlauth_write_session_policy(const vlauth_session_policy *policy, void *) {
  return write_on_stack(policy);
}

void *vlauth_write_login_request(const vlauth_login_request *request, void *) {
  return write_on_stack(request);
}
