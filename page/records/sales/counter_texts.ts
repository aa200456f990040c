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
];
