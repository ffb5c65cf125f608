import { describe, expect, it } from 'vitest';
import { copyrightNotices, ownLicense, packageFolder } from './bundled-packages.ts';

describe('packageFolder', () => {
  it.each([
    ['/p/frontend/node_modules/fabric/dist/index.min.mjs', '/p/frontend/node_modules/fabric'],
    [
      '/p/frontend/node_modules/@lucide/svelte/dist/icons/plus.svelte',
      '/p/frontend/node_modules/@lucide/svelte',
    ],
    ['/p/node_modules/a/node_modules/@s/b/x.js?v=1', '/p/node_modules/a/node_modules/@s/b'],
    ['/p/frontend/node_modules/svelte/src/internal/client/index.js', '/p/frontend/node_modules/svelte'],
    ['/p/frontend/ui/page/App.svelte', null],
    ['/p/frontend/ui/page/App.svelte?svelte&type=style&lang.css', null],
    ['\0virtual:own', null],
    ['/p/frontend/node_modules/@scope', null],
  ])('%s lies in %s', (id, folder) => {
    expect(packageFolder(id)).toBe(folder);
  });

  it("takes Vite's helper modules for Vite's code", () => {
    expect(packageFolder('\0vite/preload-helper.js')).toMatch(/\/node_modules\/vite$/);
  });
});

describe('licence texts', () => {
  it('finds the copyright lines and not the licence sentences that say "copyright"', () => {
    const text = [
      'ISC License',
      'Copyright (c) 2026 Icon Makers',
      'Permission to use ... provided that the above',
      'copyright notice and this permission notice appear in all copies.',
      '  Copyright 2013-present Someone',
      '© 2020 Another',
      'The above copyright notice shall be included.',
    ].join('\n');
    expect(copyrightNotices(text)).toEqual([
      'Copyright (c) 2026 Icon Makers',
      'Copyright 2013-present Someone',
      '© 2020 Another',
    ]);
  });

  it("keeps a licence file's own licence and leaves out the licences of what the package bundles", () => {
    expect(ownLicense('# Core license\nMIT License\n\n# Licenses of bundled dependencies\n## a\nISC')).toBe(
      '# Core license\nMIT License',
    );
    expect(ownLicense('MIT License\n\nCopyright (c) X\n')).toBe('MIT License\n\nCopyright (c) X');
  });
});
