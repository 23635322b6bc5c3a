// The library's table: X-macros over each document's members, each enumeration's values and
// the messages, expanded by src/documents.h (the typed values), the writers and the packer.
import { GENERATED, upperSnake, snake } from './model.mjs';

const wrap = (lines) => lines.map((l, i) => `  ${l}${i + 1 < lines.length ? ' \\' : ''}`).join('\n');

export default function emit(schema) {
  const out = [`/* ${GENERATED} */`, ''];
  out.push(
    '/* Each document\'s members in the order the library writes them:',
    ' *   X(field, "key", KIND, values)',
    ' * KIND is STRING, STRING_OR_NULL, BOOLEAN, INT64, STRING_LIST or ENUMERATION; `values` names',
    ' * an enumeration\'s table of texts (VALUES_NONE for the other kinds). */',
  );
  for (const doc of schema.documents) {
    out.push('', `/* ${doc.name}: ${doc.meaning} */`);
    out.push(`#define VLAUTH_${upperSnake(doc.name)}_MEMBERS(X) \\`);
    out.push(
      wrap(
        doc.members.map((m) => {
          const values = m.kind === 'enumeration' ? `vlauth_${snake(doc.name)}_${snake(m.name)}_texts` : 'VALUES_NONE';
          return `X(${snake(m.name)}, "${m.name}", ${m.kind.toUpperCase()}, ${values})`;
        }),
      ),
    );
    for (const m of doc.members.filter((x) => x.kind === 'enumeration')) {
      out.push('', `/* The values of ${doc.name}.${m.name}: V(NAME, "text") */`);
      out.push(`#define VLAUTH_${upperSnake(doc.name)}_${upperSnake(m.name)}_VALUES(V) \\`);
      out.push(wrap(m.values.map((v) => `V(${upperSnake(v)}, "${v}")`)));
    }
  }
  out.push('', '/* The library\'s messages, the only texts its error text holds: M(NAME, "text") */');
  out.push('#define VLAUTH_MESSAGES(M) \\');
  out.push(wrap(schema.messages.map((m) => `M(${upperSnake(m.name)}, "${m.text}")`)));
  return [{ path: 'src/documents_table.h', text: `${out.join('\n')}\n` }];
}
