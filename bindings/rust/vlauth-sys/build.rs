//! Builds or finds the C library.
//!
//! Default: compiles the library's C++ sources (those `src/sources.txt` lists, in its order)
//! and yyjson 0.12.0's C source with the `cc` crate into one static library, `libvlauth.a` in OUT_DIR: C++17 without exceptions or
//! RTTI, every symbol but the twelve exports hidden, yyjson's functions included but not
//! exported. The library needs nothing of the C++ runtime, so no libstdc++ is linked. A C or
//! C++ compiler that cannot be started (CC, CXX or cc's default) stops the build with what to
//! set or install, and the feature `system` as the way without one.
//!
//! Where the sources are:
//! - the library's: this repository's `include/` and `src/` when the crate is built inside
//!   it, else the crate's own `vendor/vlauth/` (a packaged crate, whose `src/` holds the
//!   files of `sources.txt` and the list itself);
//! - yyjson's: the crate's `vendor/yyjson/`, else the directory named by
//!   `VLAUTH_YYJSON_SOURCE_DIR` (a copy of yyjson 0.12.0's release sources). Nothing is
//!   downloaded.
//!
//! With the feature `system`, or `VLAUTH_SYS_USE_PKG_CONFIG=1`: links the installed shared
//! library, found through pkg-config as `ostrevo-velunar-auth-session` (1.x).
//!
//! Either way the build tells dependents (`DEP_VLAUTH_INCLUDE`) and this crate's tests
//! (`VLAUTH_SYS_HEADER`) where `vlauth.h` is.
use std::env;
use std::path::{Path, PathBuf};
use std::process::Stdio;

const PKG_CONFIG_NAME: &str = "ostrevo-velunar-auth-session";

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=VLAUTH_SYS_USE_PKG_CONFIG");
    println!("cargo:rerun-if-env-changed=VLAUTH_YYJSON_SOURCE_DIR");
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let system = env::var_os("CARGO_FEATURE_SYSTEM").is_some()
        || env::var("VLAUTH_SYS_USE_PKG_CONFIG").is_ok_and(|v| v == "1");
    let include = if system {
        link_installed()
    } else {
        build_bundled(&manifest)
    };
    println!("cargo:include={}", include.display());
    println!(
        "cargo:rustc-env=VLAUTH_SYS_HEADER={}",
        include.join("vlauth.h").display()
    );
}

/// Links the installed library; returns the directory of its `vlauth.h`.
fn link_installed() -> PathBuf {
    let library = pkg_config::Config::new()
        .range_version("1.0.0".."2.0.0")
        .probe(PKG_CONFIG_NAME)
        .unwrap_or_else(|error| {
            fail(&format!(
                "the feature `system` (or VLAUTH_SYS_USE_PKG_CONFIG=1) links the installed \
                 library through pkg-config, and pkg-config does not find \
                 {PKG_CONFIG_NAME} 1.x: {error}\n\
                 Install the library (`cmake --install`, or the Debian package \
                 lib{PKG_CONFIG_NAME}-dev) and point PKG_CONFIG_PATH at its pkgconfig \
                 directory, or build without the feature to compile the bundled sources."
            ))
        });
    library
        .include_paths
        .iter()
        .find(|dir| dir.join("vlauth.h").is_file())
        .cloned()
        .unwrap_or_else(|| {
            fail(&format!(
                "pkg-config found {PKG_CONFIG_NAME}, but no vlauth.h in its include paths {:?}",
                library.include_paths
            ))
        })
}

/// Compiles the library with yyjson into `libvlauth.a`; returns the directory of
/// `vlauth.h`.
fn build_bundled(manifest: &Path) -> PathBuf {
    let library = library_sources(manifest);
    let yyjson = yyjson_sources(manifest);
    let include = library.join("include");
    let yyjson_src = yyjson.join("src");
    let msvc = env::var("CARGO_CFG_TARGET_ENV").is_ok_and(|v| v == "msvc");

    // yyjson_api is left empty so that yyjson's functions take the hidden visibility of the
    // rest instead of being exported.
    let mut c = cc::Build::new();
    c.file(yyjson_src.join("yyjson.c"))
        .define("yyjson_api", Some(""))
        .warnings(false);
    if !msvc {
        c.flag("-fvisibility=hidden");
    }

    let mut cpp = cc::Build::new();
    cpp.cpp(true);
    // Both compilers before either runs: cc's own error for a missing one names neither
    // the variable to set nor the installed library.
    require_compiler(&c, "C", "CC", "gcc or clang");
    require_compiler(&cpp, "C++", "CXX", "g++ or clang++");

    rerun_if_changed(&yyjson_src);
    let yyjson_objects = c.compile_intermediates();

    cpp.std("c++17")
        .cpp_link_stdlib(None)
        .include(&include)
        .include(library.join("src"))
        .include(&yyjson_src)
        .define("VLAUTH_BUILDING_LIBRARY", None)
        .define("VLAUTH_STATIC", None)
        .define("yyjson_api", Some(""))
        .objects(yyjson_objects);
    if msvc {
        cpp.flag("/GR-")
            .flag("/EHs-c-")
            .define("_HAS_EXCEPTIONS", Some("0"));
    } else {
        cpp.flag("-fno-exceptions")
            .flag("-fno-rtti")
            .flag("-fvisibility=hidden")
            .flag("-fvisibility-inlines-hidden");
    }
    let src = library.join("src");
    let files = library_files(&src);
    rerun_if_changed(&src.join("sources.txt"));
    for file in &files {
        rerun_if_changed(file);
    }
    // include/ is watched whole: a header changed, added or removed.
    rerun_if_changed(&include);
    let sources = files
        .iter()
        .filter(|path| path.extension().is_some_and(|ext| ext == "cpp"));
    cpp.files(sources).compile("vlauth");
    include
}

/// The library's files, as `src/sources.txt` lists them (one a line, `#` starting a
/// comment): its sources in the order they are compiled, and its headers.
fn library_files(src: &Path) -> Vec<PathBuf> {
    let list = src.join("sources.txt");
    let text = std::fs::read_to_string(&list)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", list.display())));
    let files: Vec<PathBuf> = text
        .lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#'))
        .map(|name| src.join(name))
        .collect();
    if !files
        .iter()
        .any(|path| path.extension().is_some_and(|ext| ext == "cpp"))
    {
        fail(&format!("no .cpp file listed in {}", list.display()));
    }
    files
}

/// Fails, saying what to do instead, unless the compiler `build` would run can be started.
/// Only its start is checked (with `--version`, whatever it answers): a compiler that runs
/// but fails is cc's to report.
fn require_compiler(build: &cc::Build, language: &str, variable: &str, install: &str) {
    // Quiet: cc's warning about a compiler it cannot run would say it before the message.
    let tool = match build.clone().cargo_warnings(false).try_get_compiler() {
        Ok(tool) => tool,
        Err(error) => missing_compiler(language, variable, install, &error.to_string()),
    };
    let started = tool
        .to_command()
        .arg("--version")
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
    if let Err(error) = started {
        let detail = format!("`{}`: {error}", tool.path().display());
        missing_compiler(language, variable, install, &detail);
    }
}

fn missing_compiler(language: &str, variable: &str, install: &str, detail: &str) -> ! {
    fail(&format!(
        "no {language} compiler found ({detail}): set {variable} to one, or install \
         {install}; or enable the feature `system` to link the installed library \
         ({PKG_CONFIG_NAME}, through pkg-config) instead of compiling the bundled sources"
    ))
}

/// The directory holding the library's `include/` and `src/`.
fn library_sources(manifest: &Path) -> PathBuf {
    // Inside the repository: bindings/rust/vlauth-sys -> the repository's root.
    let repository = manifest.join("../../..");
    if repository.join("src/exports.txt").is_file() && repository.join("include/vlauth.h").is_file()
    {
        return repository;
    }
    let vendored = manifest.join("vendor/vlauth");
    if vendored.join("include/vlauth.h").is_file() {
        return vendored;
    }
    fail(&format!(
        "the library's sources are neither in the repository around this crate nor in {}",
        vendored.display()
    ))
}

/// The directory holding yyjson 0.12.0's `src/yyjson.c`.
fn yyjson_sources(manifest: &Path) -> PathBuf {
    let vendored = manifest.join("vendor/yyjson");
    if vendored.join("src/yyjson.c").is_file() {
        return vendored;
    }
    // Nothing is downloaded here: the sources are the crate's, or the directory named.
    let problem = match env::var_os("VLAUTH_YYJSON_SOURCE_DIR") {
        Some(dir) if Path::new(&dir).join("src/yyjson.c").is_file() => return PathBuf::from(dir),
        Some(dir) => format!(
            "VLAUTH_YYJSON_SOURCE_DIR names {}, which has no src/yyjson.c",
            Path::new(&dir).display()
        ),
        None => format!(
            "yyjson 0.12.0's sources are neither bundled with this crate ({}) nor named by \
             VLAUTH_YYJSON_SOURCE_DIR",
            vendored.display()
        ),
    };
    fail(&format!(
        "{problem}.\n\
         Set VLAUTH_YYJSON_SOURCE_DIR to a copy of yyjson 0.12.0's release sources (in the \
         repository, `bash scripts/rust.sh` fetches the pinned release and sets it), or \
         enable the feature `system` to link the installed library instead, which needs no \
         yyjson sources: the Debian package lib{PKG_CONFIG_NAME}-dev, or the library built \
         with CMake against Debian's libyyjson-dev and installed with `cmake --install`."
    ))
}

fn rerun_if_changed(path: &Path) {
    println!("cargo:rerun-if-changed={}", path.display());
}

fn fail(message: &str) -> ! {
    eprintln!("vlauth-sys: {message}");
    std::process::exit(1);
}
