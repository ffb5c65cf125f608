// The application tests: the real application (build/orbitcast and its daemon) driven through WebKitWebDriver
// under Xvfb. They share the driver's port and the daemon's port 8090, so the files run one after another.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['app-tests/**/*.app.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 60_000,
    teardownTimeout: 30_000,
  },
});
