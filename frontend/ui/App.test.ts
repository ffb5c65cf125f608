import { describe, expect, it } from 'vitest';
import { render } from 'svelte/server';
import App from './App.svelte';

describe('App', () => {
  it('renders the workspace and its two column blocks, in order, inside the main element', () => {
    const { body } = render(App);
    const html = body.replace(/<!--[^>]*-->/g, '');
    expect(html).toMatch(
      /^<main><section class="workspace" aria-label="ATEM SuperSource canvas prototype"><div class="canvas-column"><\/div> <div class="editor-column"><\/div><\/section><\/main>$/,
    );
  });
});
