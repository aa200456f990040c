/*
 * Texts of the customers, debt, cashbook and instalment screens, in Sorani
 * Kurdish (`ku`) and Iraqi Arabic (`ar`). Data only: it imports nothing, so
 * the dictionaries can take it in without an import cycle.
 *
 * The WhatsApp messages are sent from the shop's own phone to customers, so
 * they are written plainly and politely, as a shop assistant would type them.
 */

export type Row = readonly [key: string, ku: string, ar: string];

export const ROWS: readonly Row[] = [
  // customers
  ['cust.title', 'کڕیاران', 'الزبائن'],
  ['cust.tab.all', 'هەموو کڕیاران', 'كل الزبائن'],
  ['cust.tab.debtors', 'قەرزدارەکان', 'المديونين'],
  ['cust.add', 'کڕیاری نوێ', 'زبون جديد'],
  ['cust.edit', 'دەستکاریکردن', 'تعديل'],
  ['cust.name', 'ناو', 'الاسم'],
  ['cust.phone', 'ژمارەی مۆبایل', 'رقم الموبايل'],
  ['cust.phoneHint', 'بە هەر شێوەیەک بنووسە: 0750…، ‎+964 750…', 'اكتبه بأي شكل: 0750… أو ‎+964 750…'],
  ['cust.note', 'تێبینی', 'ملاحظة'],
  ['cust.debt', 'قەرز', 'الدين'],
  ['cust.devices', 'ئامێر', 'الأجهزة'],
  ['cust.lastVisit', 'دوایین سەردان', 'آخر زيارة'],
  ['cust.totalDebt', 'کۆی قەرز', 'مجموع الديون'],
  ['cust.count', '{n} کڕیار', '{n} زبون'],
  ['cust.search', 'گەڕان بە ناو یان ژمارە', 'دوّر بالاسم أو الرقم'],
  ['cust.none', 'هیچ کڕیارێک نەدۆزرایەوە', 'ماكو زبائن'],
  ['cust.save', 'پاشەکەوتکردن', 'حفظ'],
  ['cust.cancel', 'پاشگەزبوونەوە', 'إلغاء'],
  ['cust.close', 'داخستن', 'سدّ'],
  ['cust.back', 'گەڕانەوە', 'رجوع'],
  ['cust.credit', 'پارەی لای دوکانە', 'عنده رصيد بالمحل'],
  ['cust.noDebt', 'قەرزی نییە', 'ما عليه دين'],
  ['cust.phoneRequired', 'ژمارەی مۆبایل پێویستە', 'رقم الموبايل مطلوب'],
  ['customers.phoneTaken', 'ئەم ژمارەیە پێشتر بە ناوی {name} تۆمار کراوە', 'هذا الرقم مسجّل من قبل باسم {name}'],
  ['cust.openPlan', 'کردنەوەی قیست', 'فتح أقساط'],
  ['cust.receive', 'وەرگرتنی پارە', 'قبض مبلغ'],
  ['cust.whatsapp', 'بیرخستنەوەی قەرز', 'تذكير بالديون'],
  ['debt.fig.owing', 'قەرزدار: {n} · {amount}', 'مديونين: {n} · {amount}'],
  ['cust.hist.invoices', 'پسووڵەکان', 'الفواتير'],
  ['cust.hist.payments', 'پارەدانەکان', 'الدفعات'],
  ['cust.hist.plans', 'قیستەکان', 'الأقساط'],
  ['cust.hist.repairs', 'چاککردنەوەکان', 'التصليحات'],
  ['cust.hist.warranties', 'گەرەنتییەکان', 'الضمانات'],
  ['cust.hist.empty', 'هیچ تۆمارێک نییە', 'ماكو سجلات'],
  ['cust.hist.instalment', 'قیستی {no}', 'قسط {no}'],
  ['cust.hist.until', 'تا {date}', 'لحد {date}'],

  // money received and given
  ['money.title', 'وەرگرتن و پێدانی پارە', 'القبض والصرف'],
  ['money.in', 'وەرگرتن', 'قبض'],
  ['money.out', 'پێدان', 'صرف'],
  ['money.receive', 'پارە وەرگرتن', 'قبض مبلغ'],
  ['money.give', 'پارە پێدان', 'صرف مبلغ'],
  ['money.amount', 'بڕی پارە', 'المبلغ'],
  ['money.customer', 'لە کڕیار (ئارەزوومەندانە)', 'من زبون (اختياري)'],
  ['money.noCustomer', 'بێ کڕیار', 'بدون زبون'],
  ['money.pickCustomer', 'کڕیار هەڵبژێرە', 'اختار زبون'],
  ['money.note', 'تێبینی', 'ملاحظة'],
  ['money.totalIn', 'کۆی وەرگیراو', 'مجموع القبض'],
  ['money.totalOut', 'کۆی دراو', 'مجموع الصرف'],
  ['money.none', 'هیچ پارەیەک وەرنەگیراوە و نەدراوە', 'ماكو قبض ولا صرف'],
  ['money.when', 'کات', 'الوقت'],
  ['money.who', 'کێ', 'منو'],
  ['money.kind', 'جۆر', 'النوع'],
  ['money.saved', 'تۆمار کرا', 'انحفظ'],
  ['money.limitIs', 'سنووری تۆ: {limit}', 'حدّك: {limit}'],
  ['deny.overLimit', 'ئەم بڕە لە سنووری تۆ زیاترە ({limit})', 'هذا المبلغ أكثر من حدّك ({limit})'],

  // instalment plans
  ['instal.title', 'قیستەکان', 'الأقساط'],
  ['instal.fig.open', 'چالاک: {n}', 'جارية: {n}'],
  ['instal.fig.due', 'چالاک: {n} · کاتی هاتووە: {amount}', 'جارية: {n} · مستحق: {amount}'],
  ['instal.tab.due', 'کاتیان هاتووە', 'المستحقة'],
  ['instal.tab.late', 'دواکەوتوو', 'المتأخرة'],
  ['instal.tab.live', 'چالاک', 'الجارية'],
  ['instal.tab.all', 'هەموو', 'الكل'],
  ['instal.no', 'ژمارە', 'الرقم'],
  ['instal.customer', 'کڕیار', 'الزبون'],
  ['instal.device', 'ئامێر', 'الجهاز'],
  ['instal.remaining', 'ماوە', 'الباقي'],
  ['instal.paid', 'دراوە', 'المدفوع'],
  ['instal.next', 'قیستی داهاتوو', 'القسط الجاي'],
  ['instal.state', 'دۆخ', 'الحالة'],
  ['instal.state.live', 'چالاک', 'جاري'],
  ['instal.state.late', 'دواکەوتووە', 'متأخر'],
  ['instal.state.done', 'تەواو بووە', 'خالص'],
  ['instal.state.void', 'هەڵوەشاوەتەوە', 'ملغي'],
  ['instal.lateDays', '{days} ڕۆژ دواکەوتووە', 'متأخر {days} يوم'],
  ['instal.totalRemaining', 'کۆی ماوە', 'مجموع الباقي'],
  ['instal.lateCount', 'دواکەوتووەکان ({n})', 'المتأخرة ({n})'],
  ['instal.totalPaid', 'کۆی دراو', 'مجموع المدفوع'],
  ['instal.none', 'هیچ قیستێک نییە', 'ماكو أقساط'],
  ['instal.open', 'کردنەوەی قیست', 'فتح أقساط'],
  ['instal.total', 'بڕی قیستکراو', 'المبلغ المقسّط'],
  ['instal.down', 'پێشەکی', 'المقدمة'],
  ['instal.months', 'ژمارەی مانگ', 'عدد الأشهر'],
  ['instal.markup', 'زیادە', 'الزيادة'],
  ['instal.markupNone', 'بێ زیادە', 'بدون زيادة'],
  ['instal.markupPercent', 'ڕێژە ٪', 'نسبة ٪'],
  ['instal.markupAmount', 'بڕی دیاریکراو', 'مبلغ ثابت'],
  ['instal.markupValue', 'بڕی زیادە', 'قيمة الزيادة'],
  ['instal.firstDue', 'بەرواری یەکەم قیست', 'تاريخ أول قسط'],
  ['instal.firstDueAuto', 'مانگێک دوای ئەمڕۆ', 'بعد شهر من اليوم'],
  ['instal.schedule', 'خشتەی قیستەکان', 'جدول الأقساط'],
  ['instal.payable', 'کۆی دانەوە', 'المجموع المطلوب'],
  ['instal.dueDate', 'بەروار', 'التاريخ'],
  ['instal.amount', 'بڕ', 'المبلغ'],
  ['instal.fromDebt', 'لە قەرزی ئێستای کڕیار: {amount}', 'من دين الزبون الحالي: {amount}'],
  ['instal.collect', 'وەرگرتنی قیست', 'استلام قسط'],
  ['instal.collectAmount', 'بڕی وەرگیراو', 'المبلغ المستلم'],
  ['instal.cleared', 'هەموو قیستەکان دران', 'خلصت كل الأقساط'],
  ['instal.collected', 'وەرگیرا: {amount}', 'انستلم: {amount}'],
  ['instal.waive', 'لێخۆشبوون لە ماوە', 'إسقاط الباقي'],
  ['instal.waiveConfirm', 'لێخۆشبوون لە {amount}ی {name}؟', 'نسقط {amount} عن {name}؟'],
  ['instal.waiveHint', 'ئەمە ناگەڕێتەوە: هەموو ماوەی ئەم قیستە لە قەرزی کڕیار لادەبرێت و لە تۆماری کارەکان دەنووسرێت.', 'هالشي ما يرجع: كل الباقي من هالأقساط ينشال من دين الزبون وينكتب بسجل العمليات.'],
  ['instal.remind', 'بیرخستنەوە', 'تذكير'],
  ['instal.reminderTitle', 'بیرخستنەوە بە واتسئاپ', 'تذكير بالواتساب'],
  ['instal.openLink', 'کردنەوە لە وێبگەڕ', 'فتح بالمتصفح'],
  ['instal.linkOff', 'ئێستا بەستەر لێرەوە ناکرێتەوە. بەستەرەکە کۆپی بکە و لە مۆبایل بیکەرەوە.', 'هسه ما ينفتح الرابط من هنا. انسخ الرابط وافتحه بالموبايل.'],
  ['instal.linkOpened', 'بەستەرەکە کرایەوە', 'انفتح الرابط'],
  ['instal.copy', 'کۆپیکردن', 'نسخ'],
  ['instal.waLate', 'سڵاو {name}، بیرخستنەوەیەک لە {shop}: قیستی {amount} لە {date} کاتی هاتبوو و {days} ڕۆژ دواکەوتووە. تکایە سەردانمان بکە. سوپاس.', 'هلا {name}، تذكير من {shop}: القسط {amount} كان مستحق بتاريخ {date} وصار متأخر {days} يوم. نرجو تمر علينا. شكراً.'],
  ['instal.waSoon', 'سڵاو {name}، بیرخستنەوەیەک لە {shop}: قیستی {amount} لە {date} کاتی دێت. سوپاس.', 'هلا {name}، تذكير من {shop}: القسط {amount} مستحق بتاريخ {date}. شكراً.'],
  ['instal.waNoPhone', 'ژمارەی ئەم کڕیارە بۆ واتسئاپ بەکەڵک نایەت', 'رقم هذا الزبون ما يصلح للواتساب'],
  ['wa.msg', 'سڵاو {name}، بیرخستنەوەیەک لە {shop}: {amount} قەرزت لەسەرە. تکایە سەردانمان بکە. سوپاس.', 'هلا {name}، تذكير من {shop}: عليك دين {amount}. نرجو تمر علينا. شكراً.'],
  ['wa.reachable', '{n} لە {total} ژمارەی واتسئاپیان هەیە', '{n} من {total} عدهم رقم واتساب'],
  ['wa.send', 'ناردن', 'إرسال'],

  // failures the screens show
  ['err.badAmount', 'بڕەکە دروست نییە', 'المبلغ مو صحيح'],
  ['instal.needsCustomer', 'بۆ قیست کڕیار پێویستە', 'لازم تختار زبون للأقساط'],
  ['instal.badMarkup', 'زیادەکە دروست نییە: ڕێژە تا ١٠٠٪، و بڕ لە بڕی قیست زیاتر نەبێت', 'الزيادة مو صحيحة: النسبة لحد ١٠٠٪ والمبلغ ما يزيد على مبلغ التقسيط'],
  ['instal.badFirstDue', 'بەرواری یەکەم قیست دەبێت لە ئەمڕۆوە تا ٩٢ ڕۆژی داهاتوو بێت', 'تاريخ أول قسط لازم يكون من اليوم لحد ٩٢ يوم'],
  ['instal.ceiling', 'ئەم قیستە لە سنووری تۆ زیاترە ({ceiling})', 'هالأقساط أكثر من حدّك ({ceiling})'],
  ['instal.overRemaining', 'بڕەکە لە ماوەی قیست زیاترە ({remaining})', 'المبلغ أكثر من الباقي ({remaining})'],
  ['instal.overDebt', 'بڕی قیست لە قەرزی کڕیار زیاترە ({debt})', 'مبلغ الأقساط أكثر من دين الزبون ({debt})'],
  ['instal.badMonths', 'ژمارەی مانگ دەبێت لە ١ تا ١٢٠ بێت', 'عدد الأشهر لازم من ١ لحد ١٢٠'],
  ['instal.closed', 'ئەم قیستە تەواو بووە یان هەڵوەشاوەتەوە', 'هالأقساط خالصة أو ملغية'],
];

function table(col: 1 | 2): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of ROWS) out[r[0]] = r[col];
  return out;
}

/** This area's texts, by language, ready to merge into the dictionaries. */
export const CUSTOMER_TEXTS: Readonly<{ ku: Readonly<Record<string, string>>; ar: Readonly<Record<string, string>> }> = {
  ku: table(1),
  ar: table(2),
};
