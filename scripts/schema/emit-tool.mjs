// The tool's copy of the library's messages (tools/library_messages.h): the texts `vlauth`
// names in its help and that its fault finder gives, the same the library writes. The tool
// and the inspector page's module compile it; neither reaches into the library's sources.
import { GENERATED, upperSnake } from './model.mjs';

export default function emit(schema) {
  const out = [
    `/* ${GENERATED} */`,
    '/* The library\'s messages, the only texts its error text holds. */',
    '#ifndef VLAUTH_TOOL_LIBRARY_MESSAGES_H',
    '#define VLAUTH_TOOL_LIBRARY_MESSAGES_H',
    '',
  ];
  for (const m of schema.messages) {
    out.push(`/* ${m.meaning} */`, `#define VLAUTH_TOOL_MESSAGE_${upperSnake(m.name)} ${JSON.stringify(m.text)}`);
  }
  out.push('', '#endif');
  return [{ path: 'tools/library_messages.h', text: `${out.join('\n')}\n` }];
}
