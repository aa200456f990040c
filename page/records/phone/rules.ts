/*
 * Pure rules of the phone view: reading the till's status answer, and the
 * address a phone opens (the QR code's text), which carries the shop code
 * so the phone page fills it in. The password is never in it: it is typed.
 */
import type { RemoteDevice, RemoteStatus } from './types';

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The status answer, every member checked; anything malformed reads as off and empty. */
export function readStatus(raw: unknown): RemoteStatus {
  const r = raw && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const devices: RemoteDevice[] = Array.isArray(r.devices)
    ? r.devices.filter((d) => d && typeof d === 'object').map((d) => {
      const x = d as Record<string, unknown>;
      return { name: str(x.name), at: num(x.at), ip: str(x.ip) };
    })
    : [];
  return {
    on: r.on === true,
    code: str(r.code),
    password: str(r.password),
    port: num(r.port),
    addresses: Array.isArray(r.addresses) ? r.addresses.filter((a): a is string => typeof a === 'string') : [],
    devices,
    published: r.published === true,
  };
}

/**
 * What a phone opens for one of the till's addresses: plain http on the
 * view's port, with the shop code after "#code=" (the part after "#" never
 * leaves the phone, so the code is not sent in the request).
 */
export function pairingAddress(ip: string, port: number, code: string): string {
  const safeCode = code.replace(/[^A-Z0-9]/gi, '').toUpperCase();
  const host = /^[0-9.]+$/.test(ip) ? ip : encodeURIComponent(ip);
  const p = Number.isInteger(port) && port > 0 && port !== 80 ? ':' + port : '';
  return `http://${host}${p}/` + (safeCode ? `#code=${safeCode}` : '');
}

/** The code and password split for reading aloud: "ABC 234". */
export function spaced(text: string): string {
  return text.length === 6 ? text.slice(0, 3) + ' ' + text.slice(3) : text;
}
