/*
 * The storefront's public face: its pure rules (the store's phone rule and
 * the rest) and the market calls, for whoever needs them outside the module.
 */
export { handleFrom, normalisePhone as storePhone, openNow, parseMapLink, stockPush, suggestHandle, validateListing, validateProfile } from './rules';
export { buildQuery, encodeValue, isSafeId, readAnswer } from './market';
