/*
 * What the catalogue's failures say. The frame merges this table into the
 * kit's one `errorText`, so every screen that meets these codes says them
 * the same way.
 */
import { iso, type ErrorText } from '../../kit/text';
import { imeiDisplay } from './rules';

/**
 * Error codes the catalogue throws, with the keys that say them. A scanned
 * IMEI that is taken or unreadable says whose it is or how many digits came,
 * read off the error, whichever module threw it.
 */
export const ERROR_TEXT: Readonly<Record<string, ErrorText>> = {
  BATTERY_RANGE: 'unit.err.battery',
  UNIT_CONDITION: 'unit.err.condition',
  UNIT_GRADE: 'unit.err.grade',
  UNIT_UNDER_FLOOR: 'unit.err.underFloor',
  UNIT_PRICE: 'unit.err.price',
  UNIT_LOCKED: 'unit.err.locked',
  UNIT_VOID_BLOCKED: 'unit.err.voidBlocked',
  IMEI_TAKEN: (e) => {
    const u = (e as { unit?: { soldNo?: unknown; imei?: unknown } }).unit;
    return { key: 'unit.imeiTaken', params: { who: String(u?.soldNo || '') || iso(imeiDisplay(String(u?.imei ?? ''))) } };
  },
  IMEI_INVALID: (e) => {
    const err = e as { message?: string; reason?: string; reading?: { count?: number; digits?: string; reason?: string } };
    const reason = err.reading?.reason ?? err.reason ?? String(err.message ?? '').split(':')[1];
    if (reason === 'imei.blank') return { key: 'imei.blank' };
    return { key: 'unit.imeiInvalid', params: { n: err.reading?.count ?? err.reading?.digits?.length ?? 0 } };
  },
  BRAND_EXISTS: (e) => {
    const err = e as { existing?: unknown; message?: string };
    return { key: 'brands.exists', params: { name: String(err.existing ?? String(err.message ?? '').slice('BRAND_EXISTS:'.length)) } };
  },
  BRAND_NAME_REQUIRED: 'brands.required',
  BRAND_LOGO_INVALID: 'brands.logoInvalid',
  MODEL_NAME_REQUIRED: 'model.nameRequired',
  MODEL_PRICE_REQUIRED: 'model.priceRequired',
  MODEL_UNDER_FLOOR: 'model.underFloor',
  MODEL_EXISTS: 'model.exists',
  MODEL_NOT_FOUND: 'model.notFound',
  ITEM_NAME_REQUIRED: 'item.nameRequired',
  ITEM_PRICE_REQUIRED: 'item.priceRequired',
  ITEM_NOT_FOUND: 'item.notFound',
  UNIT_NOT_FOUND: 'unit.notFound',
  UNIT_NOT_SELLABLE: 'unit.notSellable',
  NOTE_REQUIRED: 'unit.noteRequired',
  DOCUMENT_ONLY: 'stock.documentOnly',
};
