/*
 * QR codes of invoice numbers, so a receipt brought back is found by
 * scanning it. The encoder is the MIT-licensed qrcode-generator package;
 * only its module matrix is used and the drawing is ours.
 */
import qrcode from 'qrcode-generator';

/** The dark modules, row by row, at error correction level M. */
export function qrModules(text: string): boolean[][] {
  const qr = qrcode(0, 'M');
  qr.addData(text, 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  const rows: boolean[][] = [];
  for (let r = 0; r < n; r++) {
    const row: boolean[] = [];
    for (let c = 0; c < n; c++) row.push(qr.isDark(r, c));
    rows.push(row);
  }
  return rows;
}
