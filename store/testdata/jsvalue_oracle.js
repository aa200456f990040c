// Reference answers from the page's own engine for the value-rule
// differential test. Usage: node jsvalue_oracle.js INPUT OUTPUT
//
// One case per input line, one answer per output line, same order. Texts
// travel as hex of their UTF-8 bytes so any byte survives the trip.
//   D <bits>          -> JSON.stringify(x) TAB String(x)
//   S <hex> <n>       -> bits(Number(t)) TAB hex(JSON.stringify(t)) TAB hex(t.slice(0, n))
//   J <hex>           -> ERR | OK TAB truthy(0/1) TAB hex(String(v)) TAB bits(Number(v))
//   M <hex> <hex>     -> 1 when both texts parse to equal values, else 0
// The bridge's undefined marker (an object whose only member
// __vornUndef__ is 1) stands for undefined, at the top and inside arrays.
'use strict';
const fs = require('fs');

const dv = new DataView(new ArrayBuffer(8));
function bits(x) {
  if (Number.isNaN(x)) return 'NaN';
  dv.setFloat64(0, x);
  return dv.getBigUint64(0).toString(16).padStart(16, '0');
}
function fromBits(h) {
  dv.setBigUint64(0, BigInt('0x' + h));
  return dv.getFloat64(0);
}
const text = (h) => Buffer.from(h, 'hex').toString('utf8');
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');

function isMarker(v) {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
  const keys = Object.keys(v);
  return keys.length === 1 && keys[0] === '__vornUndef__' && v.__vornUndef__ === 1;
}
function unmark(v) {
  if (isMarker(v)) return undefined;
  if (Array.isArray(v)) return v.map(unmark);
  return v;
}

const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n');
if (lines.length && lines[lines.length - 1] === '') lines.pop();
const out = [];
for (const line of lines) {
  const f = line.split(' ');
  switch (f[0]) {
    case 'D': {
      const x = fromBits(f[1]);
      out.push(JSON.stringify(x) + '\t' + String(x));
      break;
    }
    case 'S': {
      const t = text(f[1]);
      const n = Number(f[2]);
      out.push(bits(Number(t)) + '\t' + hex(JSON.stringify(t)) + '\t' + hex(t.slice(0, n)));
      break;
    }
    case 'J': {
      let v;
      try {
        v = unmark(JSON.parse(text(f[1] || '')));
      } catch (e) {
        out.push('ERR');
        break;
      }
      out.push('OK\t' + (v ? 1 : 0) + '\t' + hex(String(v)) + '\t' + bits(Number(v)));
      break;
    }
    case 'M': {
      try {
        const a = JSON.stringify(JSON.parse(text(f[1] || '')));
        const b = JSON.stringify(JSON.parse(text(f[2] || '')));
        out.push(a === b ? '1' : '0');
      } catch (e) {
        out.push('0');
      }
      break;
    }
    default:
      out.push('?');
  }
}
fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
