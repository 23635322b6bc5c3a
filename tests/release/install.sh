#!/usr/bin/env bash
# The install commands of each package's README, run as a new user runs them, against the
# release's files alone: each in a new venv, project or local repository, with nothing of
# the source tree or of a build in reach.
#
#   Python  the manylinux wheel, then the sdist (pip builds it with the machine's C++
#           compiler and CMake), each into a new venv of Debian's CPython: import vlauth
#   npm     the tarball installed into a new project: require() and import
#   Rust    a new cargo project using the two crates unpacked from the release: vlauth as a
#           path dependency, vlauth-sys through [patch.crates-io]
#   Maven   the jar installed with its pom, sources and javadoc into a new local repository
#           (install:install-file); a new project that depends on it, built and run
#
# Dependencies of the packages themselves (scikit-build-core, serde, ...) come from the
# registries, as they would for the user.
#
#   bash tests/release/install.sh <dist> <work>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: install.sh <dist> <work>" >&2; exit 2; }
dist=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
pom=$(find "$dist" -maxdepth 1 -name 'vlauth-*.pom' -printf '%f\n')
version=${pom#vlauth-}
version=${version%.pom}
say() { printf '== install: %s\n' "$*"; }
fail() { printf 'install: FAILED: %s\n' "$*" >&2; exit 1; }

say "Python: the wheel, then the sdist, into new venvs of /usr/bin/python3"
for what in "$dist"/ostrevo_velunar_auth_session-"$version"-py3-none-manylinux*_x86_64.whl \
    "$dist/ostrevo_velunar_auth_session-$version.tar.gz"; do
  venv=$work/venv-$(basename "$what")
  rm -rf "$venv"
  /usr/bin/python3 -m venv "$venv"
  "$venv/bin/pip" install --quiet --disable-pip-version-check "$what" ||
    fail "pip install $(basename "$what")"
  (cd "$work" && "$venv/bin/python" -c '
import sys, vlauth
assert vlauth.selftest() == 0 and vlauth.version == sys.argv[1]
print("  import vlauth:", vlauth.version)' "$version") || fail "import vlauth after $(basename "$what")"
done

say "npm: the tarball into a new project"
app=$work/npm-app
rm -rf "$app" && mkdir -p "$app"
(cd "$app" && npm init -y >/dev/null &&
  npm install --no-audit --no-fund --silent "$dist/ostrevo-velunar-auth-session-$version.tgz" &&
  node -e '
const vlauth = require("ostrevo-velunar-auth-session");
if (vlauth.selftest() !== 0 || vlauth.version !== process.argv[1]) process.exit(1);
console.log("  require:", vlauth.version);' "$version" &&
  node --input-type=module -e '
import { selftest, version } from "ostrevo-velunar-auth-session";
if (selftest() !== 0 || version !== process.argv[1]) process.exit(1);
console.log("  import:", version);' "$version") || fail "the npm package"

say "Rust: a new cargo project on the two crates of the release"
crates=$work/crates
rm -rf "$crates" "$work/rust-app" && mkdir -p "$crates"
tar -xzf "$dist/vlauth-sys-$version.crate" -C "$crates"
tar -xzf "$dist/vlauth-$version.crate" -C "$crates"
cargo new --quiet --vcs none --bin "$work/rust-app"
cat >>"$work/rust-app/Cargo.toml" <<EOF
vlauth = { path = "../crates/vlauth-$version" }

[patch.crates-io]
vlauth-sys = { path = "../crates/vlauth-sys-$version" }
EOF
cat >"$work/rust-app/src/main.rs" <<'EOF'
fn main() {
    assert_eq!(vlauth::selftest(), 0);
    println!("  vlauth {}", vlauth::version());
}
EOF
(cd "$work/rust-app" && env -u VLAUTH_YYJSON_SOURCE_DIR CARGO_TARGET_DIR="$work/rust-app/target" \
  cargo run --quiet) || fail "the cargo project"

say "Maven: the jar into a new local repository, and a project that uses it"
repo=$work/m2
rm -rf "$repo" "$work/maven-app"
mvn=(mvn -B -q -ntp -Dstyle.color=never -Dmaven.repo.local="$repo")
"${mvn[@]}" install:install-file \
  -Dfile="$dist/vlauth-$version.jar" -DpomFile="$dist/vlauth-$version.pom" \
  -Dsources="$dist/vlauth-$version-sources.jar" -Djavadoc="$dist/vlauth-$version-javadoc.jar" ||
  fail "install:install-file"
mkdir -p "$work/maven-app/src/main/java/app"
cat >"$work/maven-app/pom.xml" <<EOF
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>app</groupId>
  <artifactId>app</artifactId>
  <version>1</version>
  <properties>
    <maven.compiler.source>11</maven.compiler.source>
    <maven.compiler.target>11</maven.compiler.target>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <dependencies>
    <dependency>
      <groupId>org.ostrevo</groupId>
      <artifactId>vlauth</artifactId>
      <version>$version</version>
    </dependency>
  </dependencies>
</project>
EOF
cat >"$work/maven-app/src/main/java/app/Main.java" <<'EOF'
package app;

import org.ostrevo.vlauth.Vlauth;

public final class Main {
  public static void main(String[] args) {
    if (Vlauth.selftest() != 0 || !Vlauth.version().equals(args[0])) {
      throw new AssertionError("selftest " + Vlauth.selftest());
    }
    System.out.println("  org.ostrevo:vlauth " + Vlauth.version());
  }
}
EOF
(cd "$work/maven-app" && "${mvn[@]}" package dependency:build-classpath -Dmdep.outputFile=classpath &&
  java -cp "target/classes:$(cat classpath)" app.Main "$version") || fail "the Maven project"

say "passed"
