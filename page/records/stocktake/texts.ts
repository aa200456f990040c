/*
 * Texts of the blind stock count in Sorani Kurdish (`ku`) and Iraqi Arabic
 * (`ar`), under the module's own prefix "count.". The count itself is drawn
 * by the catalogue's item and unit screens, which read these rows.
 */
import type { TextRow } from '../../kit/text';

export const COUNT_ROWS: readonly TextRow[] = [
  ['count.title', 'ژماردنی کۆگا', 'جرد المخزن'],
  ['count.blind', 'بڕی سیستەم نیشان نادرێت: ئەوەی لەسەر ڕەفەکە دەیبینیت بینووسە', 'كمية النظام ما تنعرض: اكتب اللي تشوفه عالرف'],
  ['count.unitsNote', 'مۆبایل و تابلێتەکان لێرە ناژمێردرێن؛ ئەوان بە IMEI تۆمار کراون', 'الموبايلات والتابلتات ما تنحسب هنا؛ مسجلة بالـIMEI'],
  ['count.start', 'دەستپێکردن', 'ابدأ'],
  ['count.scope', 'چی دەژمێریت؟', 'شنو تحسب؟'],
  ['count.finish', 'کۆتایی و تۆمارکردن', 'إنهاء وتسجيل'],
  ['count.abandon', 'وازهێنان', 'إلغاء الجرد'],
  ['count.progress', '{n} لە {m} ژمێردرا', 'انحسب {n} من {m}'],
  ['count.result', 'ئەنجامی ژماردن', 'نتيجة الجرد'],
  ['count.short', 'کەمی', 'النقص'],
  ['count.net', 'ئەنجامی گشتی', 'الصافي'],
  ['count.expected', 'چاوەڕوان', 'المتوقع'],
  ['count.counted', 'ژمێردراو', 'المحسوب'],
  ['count.diff', 'جیاوازی', 'الفرق'],
  ['count.value', 'بەها', 'القيمة'],
  ['count.approval', 'کەمییەکە لە سنووری تۆ زیاترە؛ داوای ڕەزامەندی نێردرا', 'النقص أكثر من حدّك؛ انرسل طلب موافقة'],
  ['count.noTolerance', 'سنوورێکت بۆ دانەنراوە، بۆیە داوای ڕەزامەندی نانێردرێت', 'ما إلك حد محدد، فما ينرسل طلب موافقة'],
  ['count.noDiff', 'هیچ جیاوازییەک نییە', 'ماكو أي فرق'],
  ['count.open', 'ژماردنێک هێشتا کراوەیە', 'أكو جرد بعده مفتوح'],
  ['count.startedBy', 'دەستی پێکرد: {who}', 'بدأه: {who}'],
];

/** Error codes of the count, with the keys that say them. */
export const COUNT_ERRORS: Readonly<Record<string, string>> = {
  COUNT_OPEN: 'count.open',
};
