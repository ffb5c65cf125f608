// Converts the API description from YAML to JSON, with the project's version as its info.version, and writes it
// as a C++ source that the daemon serves:
//   node embed.mjs <openapi.yaml> <openapi_document.cpp> <version>
import { readFileSync, writeFileSync } from 'node:fs';
import { parse } from 'yaml';
import { withVersion } from './info-version.mjs';

const [source, target, version] = process.argv.slice(2);
if (!source || !target || !version) {
  console.error('usage: node embed.mjs <openapi.yaml> <openapi_document.cpp> <version>');
  process.exit(2);
}
let json;
try {
  json = JSON.stringify(withVersion(parse(readFileSync(source, 'utf8'), { uniqueKeys: true }), version));
} catch (error) {
  console.error(`${source}: ${error.message}`);
  process.exit(1);
}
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
