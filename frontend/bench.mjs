// Runs a benchmark module through Vite, compiled as for the page (TypeScript, Svelte runes): node bench.mjs <file>.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { runnerImport } from 'vite';

const file = process.argv[2];
if (!file) {
  console.error('usage: node bench.mjs <benchmark module>');
  process.exit(2);
}
await runnerImport(new URL(file, `file://${process.cwd()}/`).pathname, {
  configFile: false,
  plugins: [svelte()],
});
