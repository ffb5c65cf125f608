// The npm packages whose code ends up in the built page, with their licences: written beside the page as
// bundled-packages.json, from which the Debian package's copyright file is made.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';

export interface BundledPackage {
  name: string;
  version: string;
  license: string;
  copyright: string[];
  licenseText: string;
}

const nodeModules = '/node_modules/';

/** The folder of the package a bundled module comes from (the innermost node_modules entry), or null for the
 * page's own modules. Vite's virtual helper modules (`\0vite/...`) are Vite's code. */
export function packageFolder(moduleId: string): string | null {
  if (moduleId.startsWith('\0vite/')) {
    return dirname(createRequire(import.meta.url).resolve('vite/package.json'));
  }
  const path = moduleId.split('?')[0] ?? '';
  const at = path.lastIndexOf(nodeModules);
  if (moduleId.startsWith('\0') || at < 0) return null;
  const parts = path.slice(at + nodeModules.length).split('/');
  const nameParts = parts[0]?.startsWith('@') ? 2 : 1;
  if (parts.length <= nameParts) return null;
  return path.slice(0, at + nodeModules.length) + parts.slice(0, nameParts).join('/');
}

/** The copyright lines of a licence text: "Copyright" with a year or a sign, or a line starting with a sign. */
export function copyrightNotices(licenseText: string): string[] {
  return licenseText
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => /^(copyright\s*(\(c\)|©|\d)|\(c\)|©)/i.test(line));
}

/** The package's own licence: a file that goes on, after a second top-level heading, to the licences of what
 * the package itself bundles (Vite's does) ends before it. */
export function ownLicense(licenseFileText: string): string {
  const headings = [...licenseFileText.matchAll(/^# /gm)];
  const end = headings.length > 1 ? headings[1]!.index : undefined;
  return licenseFileText.slice(0, end).trim();
}

function describePackage(folder: string): BundledPackage {
  const manifest = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const licenseFile = readdirSync(folder).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name));
  if (!licenseFile || typeof manifest.license !== 'string') {
    throw new Error(
      `${manifest.name} ${manifest.version} is bundled into the page but names no licence file`,
    );
  }
  const licenseText = ownLicense(readFileSync(join(folder, licenseFile), 'utf8'));
  const author = typeof manifest.author === 'string' ? manifest.author : manifest.author?.name;
  const notices = copyrightNotices(licenseText);
  return {
    name: manifest.name,
    version: manifest.version,
    license: manifest.license,
    copyright: notices.length > 0 ? notices : [author ?? manifest.name],
    licenseText,
  };
}

/** Emits bundled-packages.json: every package with code in the bundle's chunks, by name. */
export function bundledPackages(): Plugin {
  return {
    name: 'orbitcast-bundled-packages',
    apply: 'build',
    generateBundle(_, bundle) {
      const folders = new Set<string>();
      for (const output of Object.values(bundle)) {
        if (output.type !== 'chunk') continue;
        for (const [id, module] of Object.entries(output.modules)) {
          const folder = packageFolder(id);
          if (folder && module.renderedLength > 0 && existsSync(join(folder, 'package.json')))
            folders.add(folder);
        }
      }
      const packages = [...folders].map(describePackage).sort((a, b) => a.name.localeCompare(b.name));
      this.emitFile({
        type: 'asset',
        fileName: 'bundled-packages.json',
        source: JSON.stringify(packages, null, 1) + '\n',
      });
    },
  };
}
