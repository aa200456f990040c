/*
 * The product's words: one term for each thing the till names, in Sorani
 * Kurdish and Iraqi Arabic, with the words that must not stand in for it.
 * A shopkeeper who reads "کۆدی نهێنی" on one screen and "PIN" on the next
 * wonders whether they are two things; a test (frame/glossary_test.ts)
 * keeps every dictionary and every module's texts to these terms. A short
 * copy stands in the README for whoever writes texts.
 *
 * Data only.
 */
export interface Term {
  id: string;
  /** What it names, for whoever writes texts (never shown). */
  meaning: string;
  ku: string;
  ar: string;
  /** Words that read as something else or as another term for the same thing. */
  avoid?: { ku?: readonly string[]; ar?: readonly string[] };
}

export const GLOSSARY: readonly Term[] = [
  { id: 'pin', meaning: 'the digits a person signs in with', ku: 'کۆدی نهێنی', ar: 'الرمز السري',
    avoid: { ku: ['PIN', 'پین'], ar: ['PIN', 'الرقم السري'] } },
  { id: 'drawer', meaning: 'the cash drawer of the till, counted each shift', ku: 'قاسە', ar: 'الدرج',
    avoid: { ku: ['دەخیلە'], ar: ['تسكير القاصة', 'فتح القاصة', 'فتحات القاصة'] } },
  { id: 'cashBox', meaning: 'the shop\'s cash box or safe, apart from the drawer', ku: 'سندوق', ar: 'القاصة' },
  { id: 'shift', meaning: 'a spell at the till from opening the drawer to closing it', ku: 'شەفت', ar: 'الشفت',
    avoid: { ar: ['الوردية'] } },
  { id: 'account', meaning: 'a person\'s sign-in account', ku: 'هەژمار', ar: 'حساب' },
  { id: 'owner', meaning: 'the shop\'s owner, who may do everything', ku: 'خاوەن', ar: 'صاحب المحل' },
  { id: 'customer', meaning: 'who buys', ku: 'کڕیار', ar: 'زبون', avoid: { ar: ['عميل', 'العملاء'] } },
  { id: 'device', meaning: 'a phone, tablet or watch tracked by its IMEI', ku: 'ئامێر', ar: 'جهاز' },
  { id: 'branch', meaning: 'another shop of the same owner, with a till of its own', ku: 'لق', ar: 'فرع' },
  { id: 'transfer', meaning: 'devices sent from one branch to another on one document', ku: 'گواستنەوە', ar: 'تحويل' },
  { id: 'approval', meaning: 'a manager\'s yes to something beyond a limit', ku: 'ڕەزامەندی', ar: 'موافقة' },
  { id: 'instalment', meaning: 'one payment of a plan', ku: 'قیست', ar: 'قسط' },
  { id: 'debt', meaning: 'what a customer still owes', ku: 'قەرز', ar: 'دين' },
  { id: 'sample', meaning: 'the sample shop to learn on', ku: 'نموونە', ar: 'تجريبي',
    avoid: { ku: ['دێمۆ', 'demo', 'mock'], ar: ['ديمو', 'demo', 'mock'] } },
  { id: 'viewAs', meaning: 'the owner seeing the screens with another account\'s rights', ku: 'بە مافەکانی', ar: 'بصلاحيات',
    avoid: { ku: ['بینین وەک'], ar: ['شوف مثل', 'عرض كـ'] } },
  { id: 'unusual', meaning: 'journal entries the owner should look at', ku: 'نائاسایی', ar: 'غير الطبيعية',
    avoid: { ku: ['ناوازە'] } },
  { id: 'smallShop', meaning: 'the trade profile of a shop that only sells', ku: 'دوکانی بچووک', ar: 'محل صغير',
    avoid: { ku: ['کۆشک'], ar: ['كشك'] } },
  // Iraqi Arabic throughout: the standard forms below read as another voice beside "ماكو", "هسه", "شنو".
  { id: 'dialect', meaning: 'Iraqi Arabic, not the standard language', ku: 'ـ', ar: 'ماكو',
    avoid: { ar: ['لا يوجد', 'ماذا', 'سوف', 'يرجى', 'الرجاء', 'أعد كتابة', 'مُوصى', 'لا يمكن'] } },
];
