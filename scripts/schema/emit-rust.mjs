// The Rust crate's side of the data model (bindings/rust/vlauth/src/schema.rs): each library
// message with its Error variant and serialized kind, the messages each export refuses with,
// the private twins that read the documents (with a direct reader for the claims), and each
// document's members and kinds, against which a test holds the public types' serde form.
import { GENERATED, pascal, snake, upperSnake } from './model.mjs';
import { messagesByFunction } from './emit-python.mjs';

const quote = (text) => JSON.stringify(text);
const typeName = (doc) => doc.name[0].toUpperCase() + doc.name.slice(1);

function rustType(member) {
  switch (member.kind) {
    case 'string':
      return 'String';
    case 'string_or_null':
      return 'Option<String>';
    case 'boolean':
      return 'bool';
    case 'int64':
      return 'i64';
    case 'string_list':
      return 'Vec<String>';
    case 'enumeration':
      return pascal(member.name);
    default:
      throw new Error(`no Rust type for ${member.kind}`);
  }
}

// The direct reader's call for each kind it reads.
const READS = { string: 'r.string()?', int64: 'r.integer()?', boolean: 'r.boolean()?', string_list: 'r.strings()?' };

function directReader(doc) {
  const lines = [
    `    /// The ${doc.name} text read directly: the library writes it compact, its members in one`,
    '    /// order, so most of it is literal text between the values. `None` for anything else, a',
    '    /// string with an escape included, which serde_json then reads.',
    `    pub(crate) fn ${snake(doc.name)}_text(text: &str) -> Option<crate::${typeName(doc)}> {`,
    '        let mut r = Reader::new(text);',
  ];
  doc.members.forEach((m, i) => {
    const read = READS[m.kind];
    if (!read) throw new Error(`${doc.name}.${m.name}: the direct reader reads no ${m.kind}`);
    const literal = `${i === 0 ? '{' : ','}"${m.name}":`;
    lines.push(`        r.literal(r#"${literal}"#)?;`, `        let ${snake(m.name)} = ${read};`);
  });
  lines.push(
    '        r.literal("}")?;',
    `        r.is_empty().then_some(crate::${typeName(doc)} {`,
    ...doc.members.map((m) => `            ${snake(m.name)},`),
    '        })',
    '    }',
  );
  return lines;
}

function twin(doc) {
  const name = typeName(doc);
  const lines = [];
  for (const m of doc.members.filter((x) => x.kind === 'enumeration')) {
    lines.push('    #[derive(Deserialize)]', `    pub(crate) enum ${pascal(m.name)} {`);
    for (const v of m.values) lines.push(`        #[serde(rename = ${quote(v)})]`, `        ${pascal(v)},`);
    lines.push('    }', '');
    lines.push(`    impl From<${pascal(m.name)}> for crate::${pascal(m.name)} {`);
    lines.push(`        fn from(value: ${pascal(m.name)}) -> Self {`, '            match value {');
    for (const v of m.values) lines.push(`                ${pascal(m.name)}::${pascal(v)} => crate::${pascal(m.name)}::${pascal(v)},`);
    lines.push('            }', '        }', '    }', '');
  }
  lines.push('    #[derive(Deserialize)]', `    pub(crate) struct ${name} {`);
  for (const m of doc.members) {
    lines.push(`        #[serde(rename = ${quote(m.name)})]`, `        ${snake(m.name)}: ${rustType(m)},`);
  }
  lines.push('    }', '');
  lines.push(`    impl From<${name}> for crate::${name} {`, `        fn from(d: ${name}) -> Self {`, `            crate::${name} {`);
  for (const m of doc.members) {
    const value = m.kind === 'enumeration' ? `d.${snake(m.name)}.into()` : `d.${snake(m.name)}`;
    lines.push(`                ${snake(m.name)}: ${value},`);
  }
  lines.push('            }', '        }', '    }');
  return lines;
}

export default function emit(schema) {
  const out = [
    `// ${GENERATED}`,
    '//! The library\'s data model as this crate reads it: each message with its variant, the',
    '//! messages each export refuses with, the private twins that read the documents, and each',
    '//! document\'s members for the test of the public types\' serde form.',
    '',
    'use crate::Error;',
    '',
    'impl Error {',
    '    /// The library\'s text of this error; `None` for the crate\'s own two.',
    '    pub(crate) fn message_text(&self) -> Option<&\'static str> {',
    '        Some(match self {',
    ...schema.messages.map((m) => `            Error::${pascal(m.name)} => ${quote(m.text)},`),
    '            Error::InteriorNul { .. } | Error::OutOfMemory => return None,',
    '        })',
    '    }',
    '',
    '    /// The serialized `"kind"`: the message\'s name, or the crate\'s own.',
    '    #[cfg_attr(not(feature = "serde"), allow(dead_code))]',
    '    pub(crate) fn kind_name(&self) -> &\'static str {',
    '        match self {',
    ...schema.messages.map((m) => `            Error::${pascal(m.name)} => ${quote(m.name)},`),
    '            Error::InteriorNul { .. } => "interior_nul",',
    '            Error::OutOfMemory => "out_of_memory",',
    '        }',
    '    }',
    '}',
    '',
    '/// The messages each export refuses with (none: the session policy refuses nothing).',
    'pub(crate) mod refusals {',
    '    use crate::Error;',
    '',
  ];
  const byFunction = messagesByFunction(schema);
  byFunction.forEach((f) => {
    const variants = f.messages.map((m) => `Error::${pascal(m.name)}`);
    const constName = upperSnake(f.name.replace(/^vlauth_/, ''));
    const one = `    pub(crate) const ${constName}: &[Error] = &[${variants.join(', ')}];`;
    if (one.length <= 100) {
      out.push(one);
    } else {
      out.push(`    pub(crate) const ${constName}: &[Error] = &[`, ...variants.map((v) => `        ${v},`), '    ];');
    }
  });
  out.push('}', '');
  out.push(
    '/// The private twins that read the library\'s text, each member under its key.',
    'pub(crate) mod wire {',
    '    use serde::Deserialize;',
    '',
    '    use crate::documents::Reader;',
    '',
  );
  schema.documents.forEach((doc, i) => {
    if (i > 0) out.push('');
    out.push(...twin(doc));
  });
  out.push('', ...directReader(schema.document('claims')), '}', '');
  out.push(
    '/// The JSON kind of a member.',
    '#[cfg(all(test, feature = "serde"))]',
    '#[derive(Debug, Clone, Copy, PartialEq, Eq)]',
    'pub(crate) enum Kind {',
    ...['String', 'StringOrNull', 'Boolean', 'Int64', 'StringList'].map((k) => `    ${k},`),
    '    Enumeration(&\'static [&\'static str]),',
    '}',
    '',
    '/// Each document by the public type\'s name, with its members\' keys and kinds in order.',
    '#[cfg(all(test, feature = "serde"))]',
    'pub(crate) const DOCUMENTS: &[(&str, &[(&str, Kind)])] = &[',
  );
  for (const doc of schema.documents) {
    out.push(`    (`, `        ${quote(typeName(doc))},`, '        &[');
    for (const m of doc.members) {
      const kind = m.kind === 'enumeration' ? `Kind::Enumeration(&[${m.values.map(quote).join(', ')}])` : `Kind::${pascal(m.kind)}`;
      out.push(`            (${quote(m.name)}, ${kind}),`);
    }
    out.push('        ],', '    ),');
  }
  out.push('];');
  // The same sets for the tests, by the exports' names and the messages' texts.
  const tests = [
    `// ${GENERATED}`,
    '//! The messages each export refuses with, by name and text, for the tests.',
    '',
    'pub const REFUSALS: &[(&str, &[&str])] = &[',
  ];
  for (const f of byFunction) {
    const texts = f.messages.map((m) => quote(m.text));
    const one = `    (${quote(f.name)}, &[${texts.join(', ')}]),`;
    if (one.length <= 100) tests.push(one);
    else tests.push('    (', `        ${quote(f.name)},`, '        &[', ...texts.map((t) => `            ${t},`), '        ],', '    ),');
  }
  tests.push('];');
  return [
    { path: 'bindings/rust/vlauth/src/schema.rs', text: `${out.join('\n')}\n` },
    { path: 'bindings/rust/vlauth/tests/common/refusals.rs', text: `${tests.join('\n')}\n` },
  ];
}
