/*
 * The accounting module's words: the accountant's summary and its export.
 * Amounts sit at the line's end and a count follows its label, so no plural
 * has to agree with a number.
 */
import type { TextRow } from '../../kit/text';

export const ACCOUNTING_TEXTS: readonly TextRow[] = [
  ['acct.title', 'کورتەی ژمێریاری', 'ملخص الحسابات'],
  ['acct.hint', 'لە {from} تا {to}', 'من {from} إلى {to}'],
  ['acct.sales', 'فرۆشتن', 'المبيعات'],
  ['acct.refunds', 'پارەی گەڕاوە', 'المرتجعات'],
  ['acct.cogs', 'تێچووی کاڵای فرۆشراو', 'كلفة البضاعة المباعة'],
  ['acct.gross', 'قازانجی سەرەتایی', 'الربح الإجمالي'],
  ['acct.expenses', 'خەرجییەکان', 'المصاريف'],
  ['acct.net', 'قازانجی پاک', 'صافي الربح'],
  ['acct.cashIn', 'پارەی هاتووە ناو قاسە', 'الداخل للدرج'],
  ['acct.cashOut', 'پارەی دەرچوو لە قاسە', 'الطالع من الدرج'],
  ['acct.debt', 'قەرزی کڕیاران ئێستا', 'ديون الزبائن هسه'],
  ['acct.unpriced', 'پسوولەی بێ تێچوو: {n}. قازانج لە ڕاستی زیاتر دەردەکەوێت.', 'فواتير بلا كلفة: {n}. الربح يطلع أكثر من الحقيقي.'],
  ['acct.docs', 'بەڵگە: {n}', 'المستندات: {n}'],
  ['acct.derived', 'ژمێردراو', 'محسوب'],
  ['acct.export', 'دابەزاندنی فایلی ئێکسڵ (CSV)', 'تنزيل ملف إكسل (CSV)'],
  ['acct.exported', 'فایلەکە دابەزێنرا: {name}', 'نزل الملف: {name}'],
  ['acct.summary', 'کورتە', 'ملخص'],
  ['acct.col.day', 'ڕۆژ', 'اليوم'],
  ['acct.col.kind', 'جۆر', 'النوع'],
  ['acct.col.no', 'ژمارە', 'الرقم'],
  ['acct.col.party', 'لایەن', 'الطرف'],
  ['acct.col.amount', 'بڕ', 'المبلغ'],
  ['acct.col.cash', 'نەقد', 'نقدي'],
  ['acct.col.cost', 'تێچوو', 'الكلفة'],
  ['acct.kind.sale', 'فرۆشتن', 'بيع'],
  ['acct.kind.refund', 'گەڕاندنەوە', 'إرجاع'],
  ['acct.kind.expense', 'خەرجی', 'مصروف'],
];
