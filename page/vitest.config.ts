import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

// The tests see the page as the build makes it (its defines included).
export default mergeConfig(viteConfig, defineConfig({
  test: {
    include: ['**/*_test.ts', '**/*_test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'tests/browser/**'],
    environment: 'node',
    // Business-day rules read the local clock; the shop runs in Baghdad.
    setupFiles: ['./vitest.setup.ts'],
    testTimeout: 20000,
  },
}));
