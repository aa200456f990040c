import { describe, expect, it } from 'vitest';
import { pairingAddress, readStatus, spaced } from './rules';

describe('phone view rules', () => {
  it('reads the status answer and reads anything malformed as off and empty', () => {
    const good = {
      on: true, code: 'ABC234', password: '012345', port: 17287, addresses: ['192.168.1.5', 7],
      devices: [{ name: 'iPhone', at: 1700000000000, ip: '192.168.1.9', token: 'never shown' }, null], published: true,
    };
    expect(readStatus(good)).toEqual({
      on: true, code: 'ABC234', password: '012345', port: 17287, addresses: ['192.168.1.5'],
      devices: [{ name: 'iPhone', at: 1700000000000, ip: '192.168.1.9' }], published: true,
    });
    for (const bad of [null, 'x', [], { on: 'yes', devices: 'no', port: '17287' }]) {
      expect(readStatus(bad)).toEqual({ on: false, code: '', password: '', port: 0, addresses: [], devices: [], published: false });
    }
  });

  it.each([
    ['the till\'s own port', '192.168.1.5', 17287, 'ABC234', 'http://192.168.1.5:17287/#code=ABC234'],
    ['a lower-case code', '10.0.0.2', 17287, 'abc234', 'http://10.0.0.2:17287/#code=ABC234'],
    ['port 80 left out', '10.0.0.2', 80, 'ABC234', 'http://10.0.0.2/#code=ABC234'],
    ['no code yet', '10.0.0.2', 17287, '', 'http://10.0.0.2:17287/'],
    ['markup in the code dropped', '10.0.0.2', 17287, 'AB"<C', 'http://10.0.0.2:17287/#code=ABC'],
    ['a host name escaped', 'till/x', 17287, 'ABC234', 'http://till%2Fx:17287/#code=ABC234'],
  ])('the pairing address with %s', (_n, ip, port, code, want) => {
    expect(pairingAddress(ip, port, code)).toBe(want);
  });

  it('spaces a six-character code for reading aloud and leaves others', () => {
    expect(spaced('ABC234')).toBe('ABC 234');
    expect(spaced('')).toBe('');
  });
});
