// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { copyText } from './clipboard';

const url = 'http://127.0.0.1:8090/api/v1/presets/5f0c6a52-8d4e-4f6b-9a51-0e6f2b7c3d18/recall';

// What each way of copying saw: the asynchronous clipboard's text, and the selected text of the hidden field.
function setUp(clipboard: 'writes' | 'refuses' | 'missing', selectionCopies: boolean) {
  const seen = { clipboard: [] as string[], selection: [] as string[] };
  const parts = {
    clipboard:
      clipboard === 'missing'
        ? undefined
        : {
            writeText: async (text: string) => {
              if (clipboard === 'refuses')
                throw new DOMException('Document is not focused', 'NotAllowedError');
              seen.clipboard.push(text);
            },
          },
    document: {
      body: document.body,
      createElement: document.createElement.bind(document),
      execCommand: (command: string) => {
        const field = document.body.querySelector('textarea');
        if (command === 'copy' && field) {
          seen.selection.push(field.value.slice(field.selectionStart, field.selectionEnd));
        }
        return selectionCopies;
      },
    },
  };
  return { seen, parts };
}

describe('copyText', () => {
  it.each([
    { clipboard: 'writes', selectionCopies: false, viaClipboard: [url], viaSelection: [] },
    { clipboard: 'refuses', selectionCopies: true, viaClipboard: [], viaSelection: [url] },
    { clipboard: 'missing', selectionCopies: true, viaClipboard: [], viaSelection: [url] },
  ] as const)(
    'copies through the clipboard when it $clipboard, else through a selected field',
    async ({ clipboard, selectionCopies, viaClipboard, viaSelection }) => {
      const { seen, parts } = setUp(clipboard, selectionCopies);
      await copyText(url, parts);
      expect(seen.clipboard).toEqual(viaClipboard);
      expect(seen.selection).toEqual(viaSelection);
      expect(document.body.querySelector('textarea')).toBeNull();
    },
  );

  it('rejects when neither way copies, and leaves no field behind', async () => {
    const { seen, parts } = setUp('refuses', false);
    await expect(copyText(url, parts)).rejects.toThrow('The clipboard refused the text');
    expect(seen.selection).toEqual([url]);
    expect(document.body.querySelector('textarea')).toBeNull();
  });
});
