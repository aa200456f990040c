export const ckb: Readonly<Record<string, string>> = {
  'app.name': 'Kestrova',
};
