/*
 * Texts of the selling engine (failures and the reasons it writes), in Sorani
 * Kurdish (`ku`) and Iraqi Arabic (`ar`). Data only: it imports nothing, so
 * the dictionaries can take it in without an import cycle. The sale screens
 * add their own rows beside these.
 */

export type Row = readonly [key: string, ku: string, ar: string];

export const SALE_TEXT_ROWS: readonly Row[] = [
  ['sale.walkIn', 'فرۆشتنی ڕاستەوخۆ', 'بيع مباشر'],
  ['sale.err.EMPTY_CART', 'سەبەتەکە بەتاڵە.', 'السلة فارغة.'],
  ['sale.err.BAD_QTY', 'ژمارەی یەکێک لە دێڕەکان دروست نییە.', 'عدد أحد الأسطر مو صحيح.'],
  ['sale.err.UNIT_GONE', 'ئەم ئامێرانە ئیتر لە کۆگادا نین: {names}', 'هالأجهزة ما عادت موجودة بالمخزن: {names}'],
  ['sale.err.DUPLICATE_UNIT', '{name} پێشتر لە سەبەتەکەدایە.', '{name} موجود بالسلة من قبل.'],
  ['sale.err.IMEI_NOT_FOUND', 'ئەم IMEI ـیە لە کۆگادا نییە.', 'هالـIMEI مو موجود بالمخزن.'],
  ['sale.err.UNIT_NOT_FOR_SALE', 'ئەم ئامێرە بۆ فرۆشتن نییە ({state}).', 'هالجهاز مو للبيع ({state}).'],
  ['sale.err.REPAIR_NOT_READY', 'ئەم چاککردنەوەیە هێشتا ئامادە نییە.', 'هالتصليح بعده مو جاهز.'],
  ['sale.err.CREDIT_NEEDS_CUSTOMER', 'بۆ قەرز یان قیست، سەرەتا کڕیار هەڵبژێرە.', 'للدين أو الأقساط اختار الزبون أول.'],
  ['sale.err.CREDIT_CEILING', 'قەرزی کڕیار لە سنوور تێدەپەڕێت: {over} زیاترە لە {ceiling}.', 'دين الزبون يعبر الحد: يزيد {over} على {ceiling}.'],
  ['sale.err.UNDER_MIN_PRICE', 'نرخی هەندێک دێڕ لە کەمترین نرخ خوارترە.', 'سعر بعض الأسطر أقل من أدنى سعر.'],
  ['sale.err.TRADEIN_MISSING', 'پارەدان بە ئامێری کۆن زانیاری ئامێرەکەی نییە.', 'الدفع بجهاز مستعمل بدون معلومات الجهاز.'],
  ['sale.err.TRADEIN_NOT_TENDERED', 'ئامێری کۆن وەرگیراوە بەڵام وەک پارەدان تۆمار نەکراوە.', 'الجهاز المستعمل مأخوذ بس مو مسجّل كدفعة.'],
  ['sale.err.TRADEIN_AMOUNT', 'نرخی ئامێری کۆن لەگەڵ پارەدانەکە یەک ناگرێتەوە.', 'سعر الجهاز المستعمل ما يطابق الدفعة.'],
  ['sale.err.TRADEIN_CHECKS', 'پشکنینەکانی ئامێری کۆن تەواو نین.', 'فحوصات الجهاز المستعمل ناقصة.'],
  ['sale.err.RETURN_OVER_SOLD', 'لە {name} تەنها {left} دانە ماوە بگەڕێتەوە.', 'من {name} باقي بس {left} قطعة ترجع.'],
  ['sale.err.TRADEIN_HELD', 'ئەم ئامێرە هێشتا هی دوکانە ({state})؛ ناکڕدرێتەوە.', 'هالجهاز بعده مال المحل ({state})؛ ما ينشرى.'],
  ['sale.err.TRADEIN_CEILING', 'ئەم کڕینە لە سنووری تۆ زیاترە ({ceiling}).', 'هالشراء أكثر من حدّك ({ceiling}).'],
  ['sale.err.TRADEIN_NEEDS_SELLER', 'ناوی فرۆشیار بنووسە.', 'اكتب اسم البايع.'],
  ['sale.err.TRADEIN_NEEDS_ID', 'ژمارەی ناسنامەی فرۆشیار بنووسە.', 'اكتب رقم هوية البايع.'],
  ['sale.err.OVER_TOTAL', 'پارەی دراو لە کۆی پسوولە زیاترە.', 'المدفوع أكثر من مجموع القائمة.'],
  ['sale.err.TENDER_METHOD', 'ڕێگای پارەدان نەناسراوە: {method}', 'طريقة دفع مو معروفة: {method}'],
  ['sale.err.TENDER_TOTAL', 'کۆی پارەدانەکان ({sum}) یەکسان نییە بە {expected}.', 'مجموع الدفعات ({sum}) مو مساوي لـ {expected}.'],
  ['sale.err.TENDER_NEEDS_REF', 'ژمارەی مامەڵەی پارەدانەکە بنووسە.', 'اكتب رقم العملية للدفعة.'],
  ['sale.err.BAD_RATE', 'نرخی دۆلار دروست نییە.', 'سعر الدولار مو صحيح.'],
  ['sale.err.NO_INVOICE', 'پسوولەکە نەدۆزرایەوە.', 'القائمة ما انلكت.'],
  ['sale.err.OVER_INVOICE', 'ئەم گەڕاندنەوەیە لە پسوولەکە زیاترە؛ ماوە: {remaining}.', 'هالإرجاع أكثر من القائمة؛ الباقي: {remaining}.'],
  ['sale.err.REFUND_NEEDS_REASON', 'هۆکاری گەڕاندنەوە بنووسە.', 'اكتب سبب الإرجاع.'],
  ['sale.err.VOID_NEEDS_REASON', 'هۆکاری هەڵوەشاندنەوە بنووسە.', 'اكتب سبب الإلغاء.'],
  ['sale.err.ALREADY_VOID', 'ئەم پسوولەیە پێشتر هەڵوەشێنراوەتەوە.', 'هالقائمة ملغية من قبل.'],
  ['sale.err.VOID_WINDOW', 'کاتی هەڵوەشاندنەوە تێپەڕیوە ({ageMin} خولەک؛ سنوور {windowMin}).', 'فات وقت الإلغاء ({ageMin} دقيقة؛ الحد {windowMin}).'],
  ['sale.err.VOID_NOT_OWN', 'تەنها فرۆشتنی خۆت دەتوانیت هەڵبوەشێنیتەوە؛ ئەم پسوولەیە {by} کردوویەتی.', 'تكدر تلغي بس البيع اللي سويته انت؛ هاي القائمة سواها {by}.'],
  ['sale.err.ALREADY_REFUNDED', 'ئەم پسوولەیە گەڕاندنەوەی لەسەرە؛ ناتوانرێت هەڵبوەشێنرێتەوە.', 'هالقائمة عليها إرجاع؛ ما تنلغي.'],
  ['sale.err.VOID_HAS_TRADEIN', 'بەشێکی ئەم پسوولەیە بە ئامێری کۆن دراوە ({amount}).', 'جزء من هالقائمة مدفوع بجهاز مستعمل ({amount}).'],
  ['sale.err.VOID_HAS_INSTAL_PAYMENTS', 'قیستی ئەم پسوولەیە پارەی لێدراوە یان داخراوە.', 'أقساط هالقائمة عليها دفعات أو مسكّرة.'],
  ['sale.err.PARK_FULL', 'هەشت سەبەتە ڕاگیراون؛ سەرەتا یەکێکیان تەواو بکە.', 'ثمان سلات معلّقة؛ خلّص وحدة أول.'],
  ['sale.err.SALE_WRITTEN', 'فرۆشتنی ئەم سەبەتەیە پێشتر وەک پسوولەی {no} تۆمار کراوە. بۆ کاڵا زیادکراوەکان سەبەتەیەکی نوێ بکەرەوە.', 'بيع هالسلة انسجل قبل بقائمة {no}. افتح سلة جديدة للبضاعة اللي انضافت.'],
  ['sale.err.SALE_BUSY', 'کارێکی تر لەسەر ئەم فرۆشتنە بەڕێوەیە.', 'أكو عملية ثانية على هالبيع.'],
  ['sale.err.MODULE_OFF', 'ئەم بەشە لە دوکانەکەدا کوژاوەتەوە.', 'هالقسم مطفّى بالمحل.'],
  ['sale.reason.void', 'هەڵوەشاندنەوەی {no}', 'إلغاء {no}'],
];

function table(col: 1 | 2): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of SALE_TEXT_ROWS) out[r[0]] = r[col];
  return out;
}

/** This area's texts, by language. */
export const SALE_TEXTS: Readonly<{ ku: Readonly<Record<string, string>>; ar: Readonly<Record<string, string>> }> = {
  ku: table(1),
  ar: table(2),
};
