// The packer: each typed value as slots and one text (documents.h describes the layout), for
// the glue compiled together with the library, which makes its host's objects from them
// without reading JSON.
#include <string.h>

#include "vlauth_internal.h"

namespace {

// Whether the `n` bytes at `s` are all ASCII, eight at a time (the last eight again, where
// they overlap), fewer byte by byte.
bool all_ascii(const unsigned char *s, size_t n) {
  uint64_t high = 0;
  if (n >= 8) {
    uint64_t w;
    for (size_t i = 0; n - i >= 8; i += 8) {
      memcpy(&w, s + i, sizeof w);
      high |= w;
    }
    memcpy(&w, s + n - 8, sizeof w);
    high |= w;
  } else {
    while (n != 0) high |= s[--n];
  }
  return (high & 0x8080808080808080u) == 0;
}

// The UTF-16 units of the `n` bytes of well-formed UTF-8 at `s`: one for each character, two
// beyond the Basic Multilingual Plane (a lead byte from 0xF0 on).
size_t utf16_units(const unsigned char *s, size_t n) {
  size_t units = n;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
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

#define PUT(field, key, kind, values) put(p, v->field);

template <typename Slot>
void put_members(Packing<Slot> *p, const vlauth_claims *v) {
  VLAUTH_CLAIMS_MEMBERS(PUT)
}
template <typename Slot>
void put_members(Packing<Slot> *p, const vlauth_session_policy *v) {
  VLAUTH_SESSION_POLICY_MEMBERS(PUT)
}
template <typename Slot>
void put_members(Packing<Slot> *p, const vlauth_login_request *v) {
  VLAUTH_LOGIN_REQUEST_MEMBERS(PUT)
}

// A value is packed with places in bytes first, and its text checked once: when it is all
// ASCII, the usual case, bytes and UTF-16 units are the same places; otherwise, with
// `utf16`, it is packed again counting units.
template <typename Value, typename Slot>
bool pack(const Value *v, Slot *slots, char *text, bool utf16) {
  for (bool counting = false;; counting = true) {
    Packing<Slot> p = {slots, text, 0, counting};
    put_members(&p, v);
    if (counting) return false;
    if (all_ascii(reinterpret_cast<const unsigned char *>(text),
                  static_cast<size_t>(p.text - text))) {
      return true;
    }
    if (!utf16) return false;
  }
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
