/** The shop application's own version (the update check compares against it). */
export const APP_VERSION = '1.0.3';
