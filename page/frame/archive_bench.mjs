// Runs the archive benchmark (archive_bench.ts) through Vite's module loader,
// so the TypeScript sources run in Node as they are.
import { createServer } from 'vite';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const server = await createServer({ root, logLevel: 'error', server: { middlewareMode: true, hmr: false }, appType: 'custom', optimizeDeps: { noDiscovery: true } });
try {
  const mod = await server.ssrLoadModule('/frame/archive_bench.ts');
  await mod.main();
} finally {
  await server.close();
}
