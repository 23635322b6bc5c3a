// The npm package's side of the data model: bindings/node/lib/documents.js, the messages and
// one unpacker for each document, which both backends' results go through, and
// bindings/node/lib/documents.d.ts, the result types the package's declarations export.
//
// An unpacker reads a value packed by the library (src/documents.h: slots, then one text with
// places in UTF-16 units), its slots from `s` at index `i`, its strings from `t`, member by
// member in the schema's order, and makes the object JSON.parse would make of the value's
// JSON text, with the members in the same order.
import { GENERATED, pascal, upperSnake } from './model.mjs';

const TS_TYPES = {
  string: 'string',
  string_or_null: 'string | null',
  boolean: 'boolean',
  int64: 'number',
  string_list: 'string[]',
};

// The claims are read from a decoded payload whose strings may hold an escaped U+0000.
const cutApplies = (doc, m) => doc.name === 'claims' && (m.kind === 'string' || m.kind === 'string_list');

const unpackName = (doc) => `unpack${pascal(doc.name)}`;
const valuesName = (doc, m) => `${upperSnake(doc.name)}_${upperSnake(m.name)}_VALUES`;

// The statements reading one document. The slots of the members before the first string list
// are at fixed indexes from `i`; after it, from `j`, which the list moves on.
function unpacker(doc) {
  const lines = [];
  let base = 'i';
  let offset = 0;
  const at = () => (offset === 0 ? `s[${base}]` : `s[${base} + ${offset}]`);
  const usesText = doc.members.some((m) => m.kind === 'string' || m.kind === 'string_or_null' || m.kind === 'string_list');
  if (usesText) lines.push('let p = 0;');
  for (const m of doc.members) {
    const name = m.name;
    switch (m.kind) {
      case 'string':
        lines.push(`const ${name} = t.slice(p, (p = ${at()} | 0));`);
        break;
      case 'string_or_null':
        lines.push(`const ${name} = ${at()} < 0 ? null : t.slice(p, (p = ${at()} | 0));`);
        break;
      case 'boolean':
        lines.push(`const ${name} = ${at()} !== 0;`);
        break;
      case 'int64':
        lines.push(`const ${name} = ${at()};`);
        break;
      case 'enumeration':
        lines.push(`const ${name} = ${valuesName(doc, m)}[${at()}];`);
        break;
      case 'string_list': {
        const count = `${name}Count`;
        lines.push(`const ${count} = ${at()} | 0;`);
        const first = `${base} + ${offset + 1}`;
        lines.push(`const ${name} = new Array(${count});`);
        lines.push(`for (let k = 0; k < ${count}; k++) ${name}[k] = t.slice(p, (p = s[${first} + k] | 0));`);
        const rest = doc.members.indexOf(m) + 1 < doc.members.length;
        if (rest) {
          lines.push(`${base === 'j' ? '' : 'let '}j = ${first} + ${count};`);
          base = 'j';
          offset = -1;
        }
        break;
      }
      default:
        throw new Error(`${doc.name}.${name}: no unpacking for ${m.kind}`);
    }
    offset += 1;
  }
  lines.push(`return { ${doc.members.map((m) => m.name).join(', ')} };`);
  return lines;
}

function javascript(schema) {
  const out = [
    `// ${GENERATED}`,
    '//',
    '// The library\'s messages, by their index (a refusal\'s verdict), and for each document an',
    '// unpacker of its packed form: slots `s` from index `i`, the strings in `t`, whose places',
    '// count UTF-16 units. Standalone (no require), so that the build can hand it to browsers.',
    '\'use strict\';',
    '',
    '/** The library\'s messages: a refusal\'s verdict is the index of its message. */',
    'const messages = [',
    ...schema.messages.map((m) => `  ${JSON.stringify(m.text)},`),
    '];',
  ];
  for (const doc of schema.documents) {
    for (const m of doc.members.filter((x) => x.kind === 'enumeration')) {
      out.push('', `const ${valuesName(doc, m)} = [${m.values.map((v) => JSON.stringify(v)).join(', ')}];`);
    }
    out.push('', ...docComment(`${doc.name}: ${doc.meaning}`), `function ${unpackName(doc)}(s, i, t) {`);
    out.push(...unpacker(doc).map((l) => `  ${l}`), '}');
  }
  out.push('', `module.exports = { messages, ${schema.documents.map(unpackName).join(', ')} };`);
  return `${out.join('\n')}\n`;
}

// A doc comment of `text`, wrapped at 96 columns, indented by `indent`.
function docComment(text, indent = '') {
  const words = text.split(' ');
  const lines = [];
  let line = '';
  for (const w of words) {
    if (line !== '' && indent.length + 3 + line.length + 1 + w.length > 96) {
      lines.push(line);
      line = w;
    } else {
      line = line === '' ? w : `${line} ${w}`;
    }
  }
  lines.push(line);
  if (lines.length === 1 && indent.length + 7 + lines[0].length <= 96) return [`${indent}/** ${lines[0]} */`];
  return [`${indent}/**`, ...lines.map((l) => `${indent} * ${l}`), `${indent} */`];
}

const sentence = (s) => `${s[0].toUpperCase()}${s.slice(1)}${s.endsWith('.') ? '' : '.'}`;

function declarations(schema) {
  const out = [
    `// ${GENERATED}`,
    '//',
    '// The documents the package returns, and the messages of its refusals; index.d.ts exports them.',
    '// Numbers are JavaScript numbers: an int64 beyond 2^53 (a far-off or saturated time) loses',
    '// precision; the ...Json functions give the library\'s exact text.',
    '',
    '/** The message of a refusal (VlauthError\'s `message`), the library\'s own text. */',
    'export type VlauthMessage =',
    ...schema.messages.map((m, k) => `  | ${JSON.stringify(m.text)}${k + 1 === schema.messages.length ? ';' : ''}`),
  ];
  for (const doc of schema.documents) {
    out.push('', ...docComment(doc.meaning), `export interface ${pascal(doc.name)} {`);
    for (const m of doc.members) {
      const type = m.kind === 'enumeration' ? m.values.map((v) => JSON.stringify(v)).join(' | ')
        : m.constant !== undefined ? JSON.stringify(m.constant) : TS_TYPES[m.kind];
      const note = cutApplies(doc, m) ? ' (cut at an escaped U+0000, as the interface says)' : '';
      out.push(...docComment(sentence(m.meaning + note), '  '), `  ${m.name}: ${type};`);
    }
    out.push('}');
  }
  return `${out.join('\n')}\n`;
}

export default function emit(schema) {
  return [
    { path: 'bindings/node/lib/documents.js', text: javascript(schema) },
    { path: 'bindings/node/lib/documents.d.ts', text: declarations(schema) },
  ];
}
