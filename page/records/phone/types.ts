/** A paired phone as the till lists it (never its token). */
export interface RemoteDevice {
  name: string;
  at: number;
  ip: string;
}

/** The phone view's state, as every remote channel answers it. */
export interface RemoteStatus {
  on: boolean;
  code: string;
  password: string;
  port: number;
  addresses: string[];
  devices: RemoteDevice[];
  published: boolean;
}
