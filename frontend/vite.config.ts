import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { bundledPackages } from './bundled-packages.ts';

export default defineConfig({
  plugins: [svelte(), bundledPackages()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // Nothing is preloaded: the canvas library's script is loaded on purpose after the page is up.
    modulePreload: false,
  },
  server: { port: 5173, strictPort: true },
  preview: { port: 5173, strictPort: true },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'e2e/**'],
  },
});
