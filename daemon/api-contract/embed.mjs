// Converts the API description from YAML to JSON and writes it as a C++ source that the daemon serves:
//   node embed.mjs <openapi.yaml> <openapi_document.cpp>
import { readFileSync, writeFileSync } from 'node:fs';
import { parse } from 'yaml';

const [source, target] = process.argv.slice(2);
if (!source || !target) {
  console.error('usage: node embed.mjs <openapi.yaml> <openapi_document.cpp>');
  process.exit(2);
}
const json = JSON.stringify(parse(readFileSync(source, 'utf8'), { uniqueKeys: true }));
const delimiter = 'orbitcast-json';
if (json.includes(`)${delimiter}"`)) {
  console.error(`${source} holds the text )${delimiter}", which ends the C++ raw string`);
  process.exit(1);
}
writeFileSync(
  target,
  `// Generated from openapi.yaml by api-contract/embed.mjs at build time.
#include "api/openapi_document.hpp"

#pragma GCC diagnostic ignored "-Woverlength-strings"

namespace orbitcast {

std::string_view openApiDocument() {
    return R"${delimiter}(${json})${delimiter}";
}

} // namespace orbitcast
`,
);
