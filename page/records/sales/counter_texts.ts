/*
 * Texts of the counter's later additions (a manager approving on the spot,
 * a new customer from the picker, stock on the search hits and the lines),
 * in Sorani Kurdish and Iraqi Arabic.
 */
import type { TextRow } from '../../kit/text';

export const COUNTER_TEXTS: readonly TextRow[] = [
  ['sale.ui.approvalManager', 'لە سنوور تێپەڕی و بەڕێوەبەر لێرە ڕەزامەندیی دا.', 'عبر الحد والمدير وافق هنا.'],
  ['sale.ui.floorAsk', 'ئەگەر بەڕێوەبەر لێرە نییە، فرۆشتنەکە ڕابگرە تا دێت.', 'إذا المدير مو موجود، علّق البيع لحد ما يجي.'],
  ['sale.ui.onHand', '{n} لە کۆگا', '{n} بالمخزن'],
  ['sale.ui.noStock', 'لە کۆگا نەماوە', 'ماكو بالمخزن'],
  ['sale.ui.addedNoStock', '{name} زیادکرا، بەڵام لە کۆگا نەماوە؛ بژمێرە یان بە بەڕێوەبەر بڵێ.', 'انضاف {name}، بس ماكو منه بالمخزن؛ عدّه أو گول للمدير.'],
  ['sale.ui.belowFloor', 'خوار کەمترین نرخ', 'أقل من أدنى سعر'],
  // the pricing rule's settings screen
  ['pricing.surcharge', 'زیادەی نرخ', 'زيادة السعر'],
  ['pricing.applyTo', 'بۆ کام فرۆشتن', 'على أي بيع'],
  ['pricing.apply.none', 'هیچ', 'ولا بيع'],
  ['pricing.apply.credit', 'قەرز و قیست', 'الدين والأقساط'],
  ['pricing.apply.all', 'هەموو فرۆشتنێک', 'كل بيع'],
  ['pricing.pct', 'ڕێژەی زیادە (%)', 'نسبة الزيادة (%)'],
  ['pricing.pctHint', 'لە ٠ تا ١٠٠، تا دوو ژمارەی دوای خاڵ', 'من ٠ إلى ١٠٠، لحد رقمين بعد الفاصلة'],
  ['pricing.roundTo', 'نرخی هەر دێڕێک بەرز دەکرێتەوە بۆ', 'سعر كل سطر يتقرّب لفوگ إلى'],
  ['pricing.round.none', 'دینار', 'دينار'],
  ['pricing.showOnInvoice', 'زیادەکە لەسەر پسوولە پیشان بدە', 'بيّن الزيادة على القائمة'],
  ['pricing.example', 'نموونە: کاڵایەک بە {price}:', 'مثال: مادة بسعر {price}:'],
  ['pricing.exampleCash', 'کاش', 'نقدي'],
  ['pricing.exampleCredit', 'قەرز', 'دين'],
  ['pricing.save', 'پاشەکەوتکردن', 'حفظ'],
  ['pricing.saved', 'پاشەکەوت کرا؛ فرۆشتنی داهاتوو بەم نرخانە دەبێت.', 'انحفظ؛ البيع الجاي يصير بهالأسعار.'],
  ['pricing.denied', 'تەنها کەسێک مافی نرخدانانی هەبێت دەتوانێت بیگۆڕێت.', 'بس اللي عنده صلاحية التسعير يگدر يغيّره.'],
  ['pricing.practice', 'لە ڕاهێناندا ناگۆڕدرێت.', 'ما يتغير بالتدريب.'],
  ['pricing.err.pctBad', 'ڕێژەکە ژمارە نییە.', 'النسبة مو رقم.'],
  ['pricing.err.pctRange', 'ڕێژەکە دەبێت لە ٠ تا ١٠٠ بێت، تا دوو ژمارەی دوای خاڵ.', 'النسبة لازم من ٠ إلى ١٠٠، لحد رقمين بعد الفاصلة.'],
  ['pricing.err.pctNeeded', 'ڕێژەیەک لە سەرووی ٠ بنووسە، یان «هیچ» هەڵبژێرە.', 'اكتب نسبة أكثر من ٠، أو اختار «ولا بيع».'],
  ['pricing.err.stepBad', 'ئەم بەرزکردنەوەیە نییە.', 'هالتقريب مو موجود.'],
];
