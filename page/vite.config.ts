import { defineConfig } from 'vite';

// The till serves the page from an embedded archive under its own scheme, so
// every asset path must be relative to index.html.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The archive is read from memory; inlining small fonts would only bloat
    // the script, so keep every font a file of its own.
    assetsInlineLimit: 0,
  },
});
