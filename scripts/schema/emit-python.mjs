// The Python package's declarations (bindings/python/src/vlauth/_documents.py): a TypedDict
// for each document, its keys and their meanings in the docstring help() shows, the Message
// Literal of the library's texts, and the messages each export may refuse with.
//
import { GENERATED } from './model.mjs';

// Each export with the messages it refuses with, in the schema's order (the session policy
// with none).
export const messagesByFunction = (schema) => schema.messagesByExport;

// `text` wrapped at `width` columns: the first line after `first`, the others after `rest`.
export function wrapText(text, width, first, rest) {
  const lines = [];
  let line = first;
  let empty = true;
  for (const word of text.split(/\s+/)) {
    if (!empty && line.length + 1 + word.length > width) {
      lines.push(line);
      line = rest + word;
    } else {
      line += (empty ? '' : ' ') + word;
    }
    empty = false;
  }
  lines.push(line);
  return lines;
}

const quote = (text) => JSON.stringify(text);

// JSON's words as Python shows the values.
const pythonWords = (text) =>
  text.replace(/\btrue\b/g, 'True').replace(/\bfalse\b/g, 'False').replace(/\bnull\b/g, 'None');

function pythonType(member) {
  switch (member.kind) {
    case 'string':
      return member.constant === undefined ? 'str' : `Literal[${quote(member.constant)}]`;
    case 'string_or_null':
      return 'Optional[str]';
    case 'boolean':
      return 'bool';
    case 'int64':
      return 'int';
    case 'string_list':
      return 'List[str]';
    case 'enumeration':
      return `Literal[${member.values.map(quote).join(', ')}]`;
    default:
      throw new Error(`no Python type for ${member.kind}`);
  }
}

const pascalOf = (name) => name[0].toUpperCase() + name.slice(1);

export default function emit(schema) {
  const byFunction = messagesByFunction(schema);
  const out = [
    `# ${GENERATED}`,
    '"""The documents the library writes, as the dicts this package returns, and its messages."""',
    '',
    'from __future__ import annotations',
    '',
    'from typing import FrozenSet, List, Literal, Mapping, Optional, TypedDict',
    '',
    'Message = Literal[',
    ...schema.messages.map((m) => `    ${quote(m.text)},`),
    ']',
    '"""Every message of the library: the ``message`` of a :class:`VlauthError`."""',
    '',
    'MESSAGES_OF: Mapping[str, FrozenSet[Message]] = {',
  ];
  for (const f of byFunction) {
    if (f.messages.length === 0) {
      out.push(`    ${quote(f.name)}: frozenset(),`);
    } else {
      out.push(`    ${quote(f.name)}: frozenset(`, '        {');
      for (const m of f.messages) out.push(`            ${quote(m.text)},`);
      out.push('        }', '    ),');
    }
  }
  out.push(
    '}',
    '"""The messages each export that returns a string refuses with, by the export\'s name."""',
  );
  for (const doc of schema.documents) {
    out.push('', '', `class ${pascalOf(doc.name)}(TypedDict):`);
    out.push(...wrapText(`"""${pythonWords(doc.meaning)}`, 92, '    ', '    '));
    out.push('', '    Keys, in the document\'s order:');
    for (const m of doc.members) {
      const meaning = pythonWords(m.meaning);
      out.push(...wrapText(`${m.name}: ${meaning}${/[.!?]$/.test(meaning) ? '' : '.'}`, 92, '        ', '            '));
    }
    out.push('    """', '');
    for (const m of doc.members) out.push(`    ${m.name}: ${pythonType(m)}`);
  }
  return [{ path: 'bindings/python/src/vlauth/_documents.py', text: `${out.join('\n')}\n` }];
}
