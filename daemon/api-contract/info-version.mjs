// The API description's info.version is the project's version, which only CMakeLists.txt states: openapi.yaml
// leaves it out, and the daemon's build and these checks put it in.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const cmakeLists = fileURLToPath(new URL('../../CMakeLists.txt', import.meta.url));

/** The version that CMakeLists.txt gives the project. */
export function projectVersion() {
  const match = /^project\(orbitcast VERSION (\d+\.\d+\.\d+)[ )]/m.exec(readFileSync(cmakeLists, 'utf8'));
  if (!match) {
    throw new Error(`${cmakeLists} gives the project no version`);
  }
  return match[1];
}

/** The description as openapi.yaml holds it, with `version` as its info.version (after the title). */
export function withVersion(document, version) {
  if (document.info === null || typeof document.info !== 'object') {
    throw new Error('the API description has no info');
  }
  if ('version' in document.info) {
    throw new Error("openapi.yaml states info.version; leave it out: the build sets the project's version");
  }
  const { title, ...rest } = document.info;
  return { ...document, info: { title, version, ...rest } };
}
