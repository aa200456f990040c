export const ar: Readonly<Record<string, string>> = {
  'app.name': 'Kestrova',
};
