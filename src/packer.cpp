// The packer: each typed value as slots and one text (documents.h describes the layout), for
// the glue compiled together with the library, which makes its host's objects from them
// without reading JSON.
#include <string.h>

#include "vlauth_internal.h"

namespace {

// The UTF-16 units of the `n` bytes of well-formed UTF-8 at `s`: one for each character, two
// beyond the Basic Multilingual Plane (a lead byte from 0xF0 on). ASCII, the usual case, is
// passed over eight bytes at a time.
size_t utf16_units(const unsigned char *s, size_t n) {
  size_t units = n;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, sizeof w);
    if ((w & 0x8080808080808080u) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) {
      units -= (s[k] & 0xC0) == 0x80;
      units += s[k] >= 0xF0;
    }
  }
  for (; i < n; ++i) {
    units -= (s[i] & 0xC0) == 0x80;
    units += s[i] >= 0xF0;
  }
  return units;
}

// ---- Sizes -------------------------------------------------------------------------------

void grow(vlauth_packed_size *size, vlauth_string s) {
  size->slots += 1;
  if (s.text != nullptr) size->bytes += s.len;
}
void grow(vlauth_packed_size *size, bool) { size->slots += 1; }
void grow(vlauth_packed_size *size, int64_t) { size->slots += 1; }
void grow(vlauth_packed_size *size, int) { size->slots += 1; }
void grow(vlauth_packed_size *size, vlauth_string_list list) {
  size->slots += 1 + list.count;
  for (size_t i = 0; i < list.count; ++i) size->bytes += list.items[i].len;
}

#define GROW(field, key, kind, values) grow(&size, v->field);

// ---- Packing -----------------------------------------------------------------------------

// Where packing stands: the next slot, the end of the text so far in bytes and in the unit
// of its places.
template <typename Slot>
struct Packing {
  Slot *slot;
  char *text;
  size_t place;
  bool utf16;
};

template <typename Slot>
void put_text(Packing<Slot> *p, vlauth_string s) {
  memcpy(p->text, s.text, s.len);
  p->place += p->utf16 ? utf16_units(reinterpret_cast<const unsigned char *>(p->text), s.len)
                       : s.len;
  p->text += s.len;
  *p->slot++ = static_cast<Slot>(p->place);
}

template <typename Slot>
void put(Packing<Slot> *p, vlauth_string s) {
  if (s.text == nullptr) {
    *p->slot++ = static_cast<Slot>(-1);
  } else {
    put_text(p, s);
  }
}
template <typename Slot>
void put(Packing<Slot> *p, bool b) {
  *p->slot++ = b ? 1 : 0;
}
template <typename Slot>
void put(Packing<Slot> *p, int64_t n) {
  *p->slot++ = static_cast<Slot>(n);
}
template <typename Slot>
void put(Packing<Slot> *p, int index) {
  *p->slot++ = static_cast<Slot>(index);
}
template <typename Slot>
void put(Packing<Slot> *p, vlauth_string_list list) {
  *p->slot++ = static_cast<Slot>(list.count);
  for (size_t i = 0; i < list.count; ++i) put_text(p, list.items[i]);
}

#define PUT(field, key, kind, values) put(&p, v->field);

// The text is all ASCII when its places in UTF-16 units are as many as its bytes.
template <typename Slot>
bool packed_ascii(const Packing<Slot> &p, const char *text) {
  size_t bytes = static_cast<size_t>(p.text - text);
  return p.utf16 ? p.place == bytes
                 : utf16_units(reinterpret_cast<const unsigned char *>(text), bytes) == bytes;
}

template <typename Slot>
bool pack(const vlauth_claims *v, Slot *slots, char *text, bool utf16) {
  Packing<Slot> p = {slots, text, 0, utf16};
  VLAUTH_CLAIMS_MEMBERS(PUT)
  return packed_ascii(p, text);
}
template <typename Slot>
bool pack(const vlauth_session_policy *v, Slot *slots, char *text, bool utf16) {
  Packing<Slot> p = {slots, text, 0, utf16};
  VLAUTH_SESSION_POLICY_MEMBERS(PUT)
  return packed_ascii(p, text);
}
template <typename Slot>
bool pack(const vlauth_login_request *v, Slot *slots, char *text, bool utf16) {
  Packing<Slot> p = {slots, text, 0, utf16};
  VLAUTH_LOGIN_REQUEST_MEMBERS(PUT)
  return packed_ascii(p, text);
}

}  // namespace

vlauth_packed_size vlauth_claims_packed_size(const vlauth_claims *v) {
  vlauth_packed_size size = {0, 0};
  VLAUTH_CLAIMS_MEMBERS(GROW)
  return size;
}
vlauth_packed_size vlauth_session_policy_packed_size(const vlauth_session_policy *v) {
  vlauth_packed_size size = {0, 0};
  VLAUTH_SESSION_POLICY_MEMBERS(GROW)
  return size;
}
vlauth_packed_size vlauth_login_request_packed_size(const vlauth_login_request *v) {
  vlauth_packed_size size = {0, 0};
  VLAUTH_LOGIN_REQUEST_MEMBERS(GROW)
  return size;
}

bool vlauth_pack_claims(const vlauth_claims *v, int64_t *slots, char *text, bool utf16) {
  return pack(v, slots, text, utf16);
}
bool vlauth_pack_session_policy(const vlauth_session_policy *v, int64_t *slots, char *text,
                                bool utf16) {
  return pack(v, slots, text, utf16);
}
bool vlauth_pack_login_request(const vlauth_login_request *v, int64_t *slots, char *text,
                               bool utf16) {
  return pack(v, slots, text, utf16);
}
bool vlauth_pack_claims_f64(const vlauth_claims *v, double *slots, char *text, bool utf16) {
  return pack(v, slots, text, utf16);
}
bool vlauth_pack_session_policy_f64(const vlauth_session_policy *v, double *slots, char *text,
                                    bool utf16) {
  return pack(v, slots, text, utf16);
}
bool vlauth_pack_login_request_f64(const vlauth_login_request *v, double *slots, char *text,
                                   bool utf16) {
  return pack(v, slots, text, utf16);
}
