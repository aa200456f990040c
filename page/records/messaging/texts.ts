/*
 * The reminder sheet's tabs and the messages they send, in Sorani Kurdish
 * and Iraqi Arabic. Data only.
 */
import type { TextRow } from '../../kit/text';

export const MESSAGING_TEXTS: readonly TextRow[] = [
  ['msg.tab.debts', 'قەرز', 'الديون'],
  ['msg.tab.ready', 'ئامێری ئامادە', 'الأجهزة الجاهزة'],
  ['msg.tab.instalments', 'قیستی کاتهاتوو', 'الأقساط المستحقة'],
  ['msg.tab.warranties', 'گەرەنتی کۆتایی دێت', 'ضمانات راح تخلص'],
  ['msg.col.name', 'کڕیار', 'الزبون'],
  ['msg.col.about', 'دەربارەی', 'بخصوص'],
  ['msg.col.when', 'ڕۆژ', 'اليوم'],
  ['msg.col.amount', 'بڕ', 'المبلغ'],
  ['msg.none', 'کەس نییە بۆ بیرخستنەوە', 'ماكو أحد نذكّره'],
  ['msg.noPhone', 'ژمارەکەی بۆ واتسئاپ بەکەڵک نایەت', 'رقمه ما يصلح للواتساب'],
  ['msg.send', 'ناردن', 'إرسال'],
  ['msg.late', '{days} ڕۆژ دواکەوتووە', 'متأخر {days} يوم'],
  ['msg.daysLeft', '{days} ڕۆژی ماوە', 'باقي {days} يوم'],
  ['msg.noName', 'کڕیاری بێ ناو', 'زبون بدون اسم'],
  ['msg.ready', 'سڵاو {name}، ئامێرەکەت ({device}) لە {shop} ئامادەیە و دەتوانیت وەریبگریتەوە. سوپاس.',
    'هلا {name}، جهازك ({device}) جاهز عدنا بـ{shop} وتكدر تستلمه. شكراً.'],
  ['msg.instalmentDue', 'سڵاو {name}، بیرخستنەوەیەک لە {shop}: قیستی {amount} لە {date} کاتی دێت. سوپاس.',
    'هلا {name}، تذكير من {shop}: القسط {amount} مستحق بتاريخ {date}. شكراً.'],
  ['msg.instalmentLate', 'سڵاو {name}، بیرخستنەوەیەک لە {shop}: قیستی {amount} لە {date} کاتی هاتبوو و {days} ڕۆژ دواکەوتووە. تکایە سەردانمان بکە. سوپاس.',
    'هلا {name}، تذكير من {shop}: القسط {amount} كان مستحق بتاريخ {date} وصار متأخر {days} يوم. نرجو تمر علينا. شكراً.'],
  ['msg.warrantyEnding', 'سڵاو {name}، گەرەنتی ئامێرەکەت ({device}) لە {shop} لە {date} تەواو دەبێت. ئەگەر کێشەیەکی هەیە پێش ئەو ڕۆژە سەردانمان بکە.',
    'هلا {name}، ضمان جهازك ({device}) من {shop} يخلص بتاريخ {date}. إذا بيه مشكلة مر علينا قبل هذا اليوم.'],
];
