import { describe, expect, it } from 'vitest';
import { ar } from '../kit/i18n/ar';
import { ckb } from '../kit/i18n/ckb';
import { GLOSSARY } from '../kit/i18n/glossary';
import { MODULE_ENTRIES } from './registry';

/** Every text the till shows, by key, in one language: the shared dictionaries and every module's rows. */
function allTexts(l: 'ku' | 'ar'): [string, string][] {
  const out: [string, string][] = Object.entries(l === 'ku' ? ckb : ar);
  for (const m of MODULE_ENTRIES) for (const r of m.texts ?? []) out.push([r[0], l === 'ku' ? r[1] : r[2]]);
  return out;
}

/**
 * Texts still waiting for the glossary's words, with the reason. Empty it
 * as they are mended: a listed key that is shown and no longer breaks a
 * rule fails the last test below.
 */
const WAITING: Readonly<Record<string, string>> = {
};

describe('the glossary', () => {
  for (const l of ['ku', 'ar'] as const) {
    const texts = allTexts(l);
    it(`${l}: no text uses a word the glossary sets aside`, () => {
      const bad: string[] = [];
      for (const [key, text] of texts) {
        for (const term of GLOSSARY) {
          for (const word of term.avoid?.[l] ?? []) {
            if (text.includes(word) && !WAITING[key]) bad.push(`${key}: "${word}" (say "${term[l]}")`);
          }
        }
      }
      expect(bad).toEqual([]);
    });

    it(`${l}: every term of the glossary is in use`, () => {
      const unused = GLOSSARY.filter((term) => term[l] !== 'ـ' && !texts.some(([, text]) => text.includes(term[l]))).map((term) => term.id);
      expect(unused).toEqual([]);
    });
  }

  it('lists only texts that still break a rule', () => {
    const all = [...allTexts('ku'), ...allTexts('ar')];
    const shown = new Set(all.map(([k]) => k));
    const stale = Object.keys(WAITING).filter((key) => shown.has(key) && !all.some(([k, text]) => k === key
      && GLOSSARY.some((term) => [...(term.avoid?.ku ?? []), ...(term.avoid?.ar ?? [])].some((w) => text.includes(w)))));
    expect(stale).toEqual([]);
  });
});
