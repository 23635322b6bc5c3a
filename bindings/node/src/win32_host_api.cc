// Windows: Node-API taken from whichever executable loads the addon.
//
// An addon usually imports Node-API from "node.exe" through an import library. Windows then
// looks for a module of that name when the addon is loaded, and there is none in Electron
// (electron.exe) or in a renamed node.exe: the addon fails to load. MSVC builds get around it
// with a delay-load hook that hands over the host executable instead. This addon has no
// import of Node-API at all. It is compiled with NAPI_EXTERN as dllimport, so every call to
// a Node-API function goes through a pointer named __imp_<function>, as for any function a
// DLL imports; this file defines those pointers and fills them from the export table of the
// executable (or of a Node.js DLL it was linked with) when the addon is loaded, before
// Node.js calls the module's registration function.
//
// A function missing here is a link error (undefined __imp_ symbol); a function missing
// from the host makes the load fail with Windows' "DLL initialization routine failed".
#include <windows.h>

// Every Node-API function the addon calls.
#define VLAUTH_HOST_FUNCTIONS(X)  \
  X(napi_create_arraybuffer)      \
  X(napi_create_int32)            \
  X(napi_create_reference)        \
  X(napi_create_string_latin1)    \
  X(napi_create_string_utf8)      \
  X(napi_create_typedarray)       \
  X(napi_define_properties)       \
  X(napi_delete_reference)        \
  X(napi_get_boolean)             \
  X(napi_get_cb_info)             \
  X(napi_get_null)                \
  X(napi_get_reference_value)     \
  X(napi_get_undefined)           \
  X(napi_get_value_double)        \
  X(napi_get_value_string_utf16)  \
  X(napi_get_value_string_utf8)   \
  X(napi_is_exception_pending)    \
  X(napi_set_instance_data)       \
  X(napi_set_named_property)      \
  X(napi_throw_error)

extern "C" {
#define VLAUTH_DEFINE_POINTER(name) FARPROC __imp_##name = nullptr;
VLAUTH_HOST_FUNCTIONS(VLAUTH_DEFINE_POINTER)
#undef VLAUTH_DEFINE_POINTER
}

namespace {

// The module that exports Node-API: the executable itself (node.exe under any name,
// electron.exe), else a Node.js DLL it loaded.
HMODULE node_api_module() {
  static const wchar_t *const candidates[] = {nullptr, L"libnode.dll", L"node.dll"};
  for (const wchar_t *name : candidates) {
    HMODULE module = GetModuleHandleW(name);
    if (module != nullptr && GetProcAddress(module, "napi_create_string_utf8") != nullptr)
      return module;
  }
  return nullptr;
}

bool resolve_host_functions() {
  HMODULE host = node_api_module();
  if (host == nullptr) return false;
  bool complete = true;
#define VLAUTH_RESOLVE(name)                              \
  __imp_##name = GetProcAddress(host, #name);             \
  if (__imp_##name == nullptr) complete = false;
  VLAUTH_HOST_FUNCTIONS(VLAUTH_RESOLVE)
#undef VLAUTH_RESOLVE
  return complete;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return resolve_host_functions() ? TRUE : FALSE;
  return TRUE;
}
