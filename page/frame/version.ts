/** The shop application's own version (the update check compares against it). */
declare const __APP_VERSION__: string;
/** From the repository's VERSION file, put in by the build (vite.config.ts). */
export const APP_VERSION: string = __APP_VERSION__;
