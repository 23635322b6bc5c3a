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

// Room on the stack for the document of a value of a usual size (a claims document with a few
// dozen permissions); a larger one takes the heap.
const size_t k_doc_pool_size = 3072;

// One member of each kind: false when it cannot be stored.
bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key, vlauth_string s) {
  return s.text == nullptr ? yyjson_mut_obj_add_null(doc, obj, key)
                           : yyjson_mut_obj_add_strn(doc, obj, key, s.text, s.len);
}
bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key, bool b) {
  return yyjson_mut_obj_add_bool(doc, obj, key, b);
}
bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key, int64_t n) {
  return yyjson_mut_obj_add_int(doc, obj, key, n);
}
bool add_member(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key,
                vlauth_string_list list) {
  yyjson_mut_val *arr = yyjson_mut_arr(doc);
  bool ok = arr != nullptr;
  for (size_t i = 0; ok && i < list.count; ++i) {
    ok = yyjson_mut_arr_add_strn(doc, arr, list.items[i].text, list.items[i].len);
  }
  return ok && yyjson_mut_obj_add_val(doc, obj, key, arr);
}
bool add_enumeration(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key,
                     const char *const *texts, int index) {
  return yyjson_mut_obj_add_str(doc, obj, key, texts[index]);
}

// The values a member takes in a document: its key and its value, and the items of a list.
size_t member_values(vlauth_string) { return 2; }
size_t member_values(bool) { return 2; }
size_t member_values(int64_t) { return 2; }
size_t member_values(int) { return 2; }
size_t member_values(vlauth_string_list list) { return 2 + list.count; }

#define ADD_MEMBER_STRING(v, field, key, values) add_member(doc, obj, key, v->field)
#define ADD_MEMBER_STRING_OR_NULL ADD_MEMBER_STRING
#define ADD_MEMBER_BOOLEAN ADD_MEMBER_STRING
#define ADD_MEMBER_INT64 ADD_MEMBER_STRING
#define ADD_MEMBER_STRING_LIST ADD_MEMBER_STRING
#define ADD_MEMBER_ENUMERATION(v, field, key, values) \
  add_enumeration(doc, obj, key, values, v->field)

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
