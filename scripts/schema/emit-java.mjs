// The JVM binding's unpacker (bindings/jvm/src/main/java/org/ostrevo/vlauth/Documents.java):
// for each document, the method that reads its packed value (Packed.java) into the arguments
// of its class's constructor, one member after another in the schema's order. Each document
// is the class of its name in PascalCase (claims: Claims); an enumeration is the enum nested
// in it under the member's name (sessionPolicy.mode: SessionPolicy.Mode), found by its texts.
// DocumentsTest checks the classes against the schema.
import { GENERATED, camel, pascal, upperSnake } from './model.mjs';

const READ = {
  string: 'p.string()',
  string_or_null: 'p.nullableString()',
  boolean: 'p.bool()',
  int64: 'p.int64()',
  string_list: 'p.strings()',
};

export default function emit(schema) {
  const out = [
    `// ${GENERATED}`,
    'package org.ostrevo.vlauth;',
    '',
    '/**',
    ' * The typed results from their packed values (vlauth_jni.c, Packed.java): each argument of a',
    " * document's constructor is its member of that name, in the library's order.",
    ' */',
    'final class Documents {',
    '  private Documents() {}',
  ];
  for (const doc of schema.documents) {
    const type = pascal(doc.name);
    for (const m of doc.members.filter((x) => x.kind === 'enumeration')) {
      out.push('', `  // ${doc.name}.${m.name}, by the index of its value`);
      out.push(`  private static final ${type}.${pascal(m.name)}[] ${upperSnake(doc.name)}_${upperSnake(m.name)} = {`);
      for (const v of m.values) out.push(`    ${type}.${pascal(m.name)}.of("${v}"),`);
      out.push('  };');
    }
  }
  for (const doc of schema.documents) {
    const type = pascal(doc.name);
    const reads = doc.members.map((m) =>
      m.kind === 'enumeration' ? `${upperSnake(doc.name)}_${upperSnake(m.name)}[p.index()]` : READ[m.kind],
    );
    out.push(
      '',
      `  static ${type} ${camel(doc.name)}(byte[] packed) {`,
      '    Packed p = new Packed(packed);',
      `    return p.end(new ${type}(`,
      ...doc.members.map((m, i) => `        ${reads[i]}${i + 1 < reads.length ? ',' : '));'} // ${m.name}`),
      '  }',
    );
  }
  out.push('}');
  return [{ path: 'bindings/jvm/src/main/java/org/ostrevo/vlauth/Documents.java', text: `${out.join('\n')}\n` }];
}
