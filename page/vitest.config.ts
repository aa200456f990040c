import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*_test.ts', '**/*_test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'tests/browser/**'],
    environment: 'node',
    // Business-day rules read the local clock; the shop runs in Baghdad.
    setupFiles: ['./vitest.setup.ts'],
    testTimeout: 20000,
  },
});
