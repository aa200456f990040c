/*
 * The user account as kept in local storage ("vorn-users"), and the account
 * type the owner defines ("vorn-account-types").
 */

export type Role = 'owner' | 'manager' | 'staff' | 'system';

export interface User {
  id: string;
  name: string;
  role: Role;
  preset: string | null;
  typeId: string | null;
  pages: string[];
  perms: Record<string, boolean>;
  limits: Record<string, number>;
  readOnly: boolean;
  adapter: 'training' | null;
  expiresHours: number | null;
  expiresAt: number | null;
  disabled: boolean;
  disabledAt?: number | null;
  disabledBy?: string | null;
  pinSalt?: string | null;
  pinHash?: string | null;
  pinSetAt?: number | null;
  pinFails: number;
  pinLastFailAt: number;
  lastSignInAt?: number | null;
  createdAt: number;
  updatedAt?: number | null;
  permsVersion: number;
  /** An account of the demo shop, whose PIN is public. */
  demo?: boolean;
  [k: string]: unknown;
}

export interface AccountType {
  id: string;
  name: string;
  pages: string[];
  perms: Record<string, boolean>;
  limits: Record<string, number>;
  createdAt: number;
  updatedAt: number;
}

/** The page's one coded error (page/data/record). */
import { codeError } from '../../data/record';
export { codeError };
