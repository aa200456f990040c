import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { lazyScreens } from './build/lazy_screens';

// The till and its page carry one version, kept in the repository's VERSION
// file; CMake reads the same file.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

// The till serves the page from an embedded archive under its own scheme, so
// every asset path must be relative to index.html.
export default defineConfig({
  base: './',
  define: { __APP_VERSION__: JSON.stringify(version) },
  // Business screens are fetched when first opened, so the first screen's
  // script stays small (build/lazy_screens.ts).
  plugins: [lazyScreens(fileURLToPath(new URL('./frame/lazy_screen.tsx', import.meta.url)))],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The archive is read from memory; inlining small fonts would only bloat
    // the script, so keep every font a file of its own.
    assetsInlineLimit: 0,
  },
});
