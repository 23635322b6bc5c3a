"""What Maven Central requires of the JVM binding's publication, checked on the release's
files: the pom's coordinates, name, description, URL, license, developers and SCM; the jar
beside its sources and javadoc jars. Signatures are not made here, so not checked.

    python3 tests/release/maven_central.py <dist> <version>
"""
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = {"m": "http://maven.apache.org/POM/4.0.0"}
REQUIRED = ["groupId", "artifactId", "version", "name", "description", "url",
            "licenses/m:license/m:name", "licenses/m:license/m:url",
            "developers/m:developer/m:name", "scm/m:url", "scm/m:connection"]
NATIVES = ["linux-x86_64/libvlauth_jni.so", "linux-aarch64/libvlauth_jni.so",
           "windows-x86_64/vlauth_jni.dll"]


def entries(path: str) -> "dict[str, bytes]":
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist() if not n.endswith("/")}


def problems(dist: str, version: str) -> "list[str]":
    found = []
    base = f"{dist}/vlauth-{version}"
    with open(f"{base}.pom", "rb") as f:
        pom_bytes = f.read()
    pom = ET.fromstring(pom_bytes)
    for field in REQUIRED:
        if not (pom.findtext("m:" + field, namespaces=NS) or "").strip():
            found.append(f"the pom has no {field.replace('m:', '')}")
    if pom.findtext("m:version", namespaces=NS) != version or version.endswith("-SNAPSHOT"):
        found.append(f"the pom's version is not the release {version}")
    jar, sources, javadoc = entries(f"{base}.jar"), entries(f"{base}-sources.jar"), entries(f"{base}-javadoc.jar")
    for entry in ["META-INF/LICENSE", "META-INF/LICENSE.yyjson"] + [
            "org/ostrevo/vlauth/native/" + n for n in NATIVES]:
        if entry not in jar:
            found.append(f"the jar lacks {entry}")
    if jar.get("META-INF/maven/org.ostrevo/vlauth/pom.xml") != pom_bytes:
        found.append("the jar's pom.xml is not the release's pom")
    if not any(n.endswith(".java") for n in sources):
        found.append("the sources jar holds no Java source")
    if any(n.endswith((".so", ".dll")) for n in sources):
        found.append("the sources jar holds the native libraries")
    if "index.html" not in javadoc:
        found.append("the javadoc jar has no index.html")
    return found


if __name__ == "__main__":
    dist, version = sys.argv[1:]
    found = problems(dist, version)
    for problem in found:
        print(f"  {problem}", file=sys.stderr)
    if not found:
        print(f"  org.ostrevo:vlauth:{version}: pom, jar, sources and javadoc as Central requires")
    sys.exit(1 if found else 0)
