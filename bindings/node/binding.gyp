# The addon over the C library. scripts/node.sh builds the library first and names it here:
#   VLAUTH_LIB      the library file to link: the static archive (the default design: the
#                   .node file then stands alone) or, for development, the shared object;
#   VLAUTH_RPATH    the folder of a shared object, written into the addon as its run path.
{
  "variables": {
    "vlauth_lib%": "<!(node -p \"process.env.VLAUTH_LIB || ''\")",
    "vlauth_rpath%": "<!(node -p \"process.env.VLAUTH_RPATH || ''\")",
  },
  "targets": [
    {
      "target_name": "vlauth",
      "sources": ["src/addon.cc"],
      "include_dirs": ["../../include"],
      "defines": ["NAPI_VERSION=8"],
      "cflags_cc": ["-std=c++17", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                    "-Wall", "-Wextra"],
      "libraries": ["<(vlauth_lib)"],
      # The library's own symbols, and those of the JSON parser inside it, stay private to
      # the addon: another module in the same process cannot take their place.
      "ldflags": ["-Wl,--exclude-libs,ALL"],
      "conditions": [
        ["vlauth_rpath!=''", {"ldflags": ["-Wl,-rpath,<(vlauth_rpath)"]}],
      ],
    },
  ],
}
