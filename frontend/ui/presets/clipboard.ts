// Copying text for the operator, in the web view and in browsers.

interface ClipboardParts {
  clipboard?: Pick<Clipboard, 'writeText'>;
  document: Pick<Document, 'createElement' | 'execCommand' | 'body'>;
}

/**
 * Puts `text` on the clipboard. The asynchronous clipboard comes first; where it is missing or refuses
 * (an older web view, a page that is not in focus), a selected hidden field is copied instead.
 * Rejects when neither way copies.
 */
export async function copyText(
  text: string,
  parts: ClipboardParts = { clipboard: globalThis.navigator?.clipboard, document: globalThis.document },
): Promise<void> {
  if (parts.clipboard) {
    try {
      await parts.clipboard.writeText(text);
      return;
    } catch {
      // Fall through to the selection.
    }
  }
  const field = parts.document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  parts.document.body.append(field);
  try {
    field.select();
    if (!parts.document.execCommand('copy')) throw new Error('The clipboard refused the text');
  } finally {
    field.remove();
  }
}
