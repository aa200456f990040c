/*
 * Texts of the staff, PIN, approval and journal screens, in Sorani Kurdish
 * (`ku`) and Iraqi Arabic (`ar`), in the shape of the application's
 * dictionaries so they can be merged into them.
 *
 * `tt` looks a key up through the application's `t` first, so a merged or
 * corrected dictionary wins; only a key the dictionaries lack is taken from
 * here.
 */
import { lang, t } from '../../frame/i18n/t';

type Row = readonly [key: string, ku: string, ar: string];

const ROWS: readonly Row[] = [
  // roles and preset jobs
  ['role.owner', 'خاوەن', 'المالك'],
  ['role.manager', 'بەڕێوەبەر', 'المدير'],
  ['role.staff', 'کارمەند', 'موظف'],
  ['preset.cashier', 'کاشێر', 'كاشير'],
  ['preset.technician', 'وەستای چاککردنەوە', 'فني تصليح'],
  ['preset.stock', 'کارمەندی کۆگا', 'موظف مخزن'],
  ['preset.accountant', 'ژمێریار', 'محاسب'],
  ['preset.relief', 'کارمەندی کاتی (٢٤ کاتژمێر)', 'موظف مؤقت (٢٤ ساعة)'],
  ['preset.viewer', 'تەنها بینین', 'مشاهدة فقط'],
  ['preset.trainee', 'ڕاهێنراو', 'متدرب'],

  // sign-in, lock and the first PIN
  ['signin.title', 'کێ کار دەکات؟', 'منو يشتغل هسه؟'],
  ['signin.pick', 'ناوی خۆت هەڵبژێرە', 'اختار اسمك'],
  ['signin.pin', 'کۆدی نهێنی', 'الرمز السري'],
  ['signin.typePin', 'کۆدی نهێنی {n} ژمارەیی بنووسە', 'اكتب الرمز السري من {n} أرقام'],
  ['signin.wrongPin', 'کۆدی نهێنی هەڵەیە', 'الرمز السري غلط'],
  ['signin.locked', 'هەژمارەکە بۆ ماوەیەک داخرا', 'الحساب مقفول لفترة'],
  ['signin.lockedFor', 'زۆر هەڵەت کرد. دوای {s} چرکە دووبارە هەوڵ بدەرەوە', 'غلطت هواية مرات. حاول بعد {s} ثانية'],
  ['signin.disabled', 'ئەم هەژمارە ناچالاک کراوە', 'هذا الحساب موقوف'],
  ['signin.expired', 'ماوەی ئەم هەژمارە تەواو بووە', 'انتهت صلاحية هذا الحساب'],
  ['signin.noPin', 'ئەم هەژمارە هێشتا کۆدی نهێنی نییە', 'هذا الحساب بعده ما عنده رمز سري'],
  ['signin.clear', 'سڕینەوە', 'مسح'],
  ['signin.back', 'گەڕانەوە', 'رجوع'],
  ['signin.unlockTitle', 'شاشەکە داخراوە', 'الشاشة مقفولة'],
  ['signin.unlockHint', 'بۆ کردنەوە کۆدی نهێنی خۆت بنووسە', 'اكتب رمزك السري حتى تفتح'],
  ['signin.switchUser', 'گۆڕینی بەکارهێنەر', 'تبديل المستخدم'],
  ['signin.claimTitle', 'کۆدی نهێنی نوێ دابنێ', 'سوّي رمز سري جديد'],
  ['signin.newPin', 'کۆدی نهێنی نوێ', 'الرمز السري الجديد'],
  ['signin.newPinAgain', 'دووبارە کۆدەکە بنووسەوە', 'اكتب الرمز مرة ثانية'],
  ['signin.pinMismatch', 'دوو کۆدەکە وەک یەک نین', 'الرمزين مو نفس الشي'],
  ['signin.pinTaken', 'ئەم کۆدە بەکارناهێنرێت، کۆدێکی تر هەڵبژێرە', 'هذا الرمز ما ينفع، اختار رمز ثاني'],
  ['signin.pinLength', 'کۆدەکە دەبێت {n} ژمارە بێت', 'لازم الرمز يكون {n} أرقام'],
  ['signin.ownerFirst', 'پێش ئەوە خاوەن یان بەڕێوەبەرێک دەبێت کۆدی نهێنی هەبێت', 'لازم أول شي المالك أو مدير يسوي رمزه السري'],
  ['signin.approvalPrompt', 'خاوەن یان بەڕێوەبەر کۆدی نهێنی خۆی بنووسێت بۆ ڕەزامەندی', 'خلي المالك أو المدير يكتب رمزه السري للموافقة'],
  ['signin.approvalOwner', 'خاوەنێکی تر کۆدی نهێنی خۆی بنووسێت بۆ ڕەزامەندی', 'خلي مالك ثاني يكتب رمزه السري للموافقة'],
  ['signin.approvalWrong', 'کۆدی ڕەزامەندی هەڵەیە', 'رمز الموافقة غلط'],
  ['signin.codeSai', 'کۆدی یەکجارەکی خاوەن بنووسە (XXXX-XXXX)', 'اكتب رمز المالك لمرة وحدة (XXXX-XXXX)'],
  ['signin.codeSend', 'پشکنینی کۆد', 'تأكيد الرمز'],
  ['signin.needOnline', 'بۆ ئەم هەنگاوە پێویستە ئینتەرنێت هەبێت', 'هالخطوة تحتاج إنترنت'],
  ['signin.codeSlow', 'زۆر هەوڵت دا. دوای {s} چرکە دووبارە بکەرەوە', 'حاولت هواية. عيد بعد {s} ثانية'],
  ['signin.codeBad', 'کۆدەکە دروست نییە یان بەسەرچووە', 'الرمز غلط أو منتهي'],
  ['signin.notClaimable', 'ئێستا ناتوانرێت کۆد بۆ ئەم هەژمارە دابنرێت', 'هسه ما ينگدر تسوي رمز لهذا الحساب'],
  ['signin.next', 'دواتر', 'التالي'],
  ['signin.noCrypto', 'ئەم پەڕەیە لە شوێنێکی پارێزراودا نییە؛ کۆدی نهێنی ناپشکنرێت', 'الصفحة مو بمكان آمن؛ ما ينگدر نتأكد من الرمز السري'],
  ['control.err.server', 'وەڵامی ڕاژەکار پەسەند نەکرا', 'جواب السيرفر مرفوض'],

  // users
  ['users.title', 'بەکارهێنەران', 'المستخدمين'],
  ['users.tabUsers', 'هەژمارەکان', 'الحسابات'],
  ['users.tabTypes', 'جۆری هەژمار', 'أنواع الحسابات'],
  ['users.add', 'هەژماری نوێ', 'حساب جديد'],
  ['users.name', 'ناو', 'الاسم'],
  ['users.role', 'پلە', 'الصفة'],
  ['users.job', 'کار', 'الشغلة'],
  ['users.pages', 'پەڕەکان', 'الصفحات'],
  ['users.status', 'دۆخ', 'الحالة'],
  ['users.active', 'چالاک', 'فعّال'],
  ['users.disabled', 'ناچالاک', 'موقوف'],
  ['users.expired', 'بەسەرچووە', 'منتهي'],
  ['users.lockedOut', 'داخراوە', 'مقفول'],
  ['users.noPinYet', 'بێ کۆد', 'بدون رمز'],
  ['users.expires', 'کۆتایی: {date}', 'ينتهي: {date}'],
  ['users.lastSignIn', 'دوایین چوونەژوورەوە', 'آخر دخول'],
  ['users.disable', 'ناچالاککردن', 'إيقاف'],
  ['users.confirmDisable', 'هەژماری {name} ناچالاک بکرێت؟ هەژمارەکە ناسڕدرێتەوە.', 'نوقف حساب {name}؟ الحساب ما ينمسح.'],
  ['users.resetPin', 'دانانەوەی کۆد', 'تغيير الرمز'],
  ['users.edit', 'دەستکاری', 'تعديل'],
  ['users.viewAs', 'بینین وەک ئەم', 'شوف مثل هذا'],
  ['users.viewingAs', 'تۆ ئێستا سیستەمەکە وەک {name} دەبینیت؛ هیچ گۆڕانکارییەک تۆمار ناکرێت', 'انت هسه تشوف النظام مثل {name}؛ ماكو أي تغيير ينحفظ'],
  ['users.endViewAs', 'گەڕانەوە بۆ خۆم', 'رجوع لحسابي'],
  ['users.save', 'پاشەکەوتکردن', 'حفظ'],
  ['users.cancel', 'پاشگەزبوونەوە', 'إلغاء'],
  ['users.pin', 'کۆدی نهێنی', 'الرمز السري'],
  ['users.pinAgain', 'دووبارەی کۆد', 'إعادة الرمز'],
  ['users.form.pinLength', 'کۆدی نهێنی {n} ژمارەیی', 'رمز سري من {n} أرقام'],
  ['users.pinWrongOld', 'کۆدی کۆن هەڵەیە', 'الرمز القديم غلط'],
  ['users.pinLen', 'کۆدەکە دەبێت {n} ژمارە بێت', 'لازم الرمز يكون {n} أرقام'],
  ['users.pinUnique', 'ئەم کۆدە بەکارناهێنرێت، کۆدێکی تر هەڵبژێرە', 'هذا الرمز ما ينفع، اختار رمز ثاني'],
  ['users.pinSame', 'کۆدی نوێ وەک کۆنەکەیە', 'الرمز الجديد نفس القديم'],
  ['users.pinLocked', 'زۆر هەڵەت کرد. دوای {s} چرکە هەوڵ بدەرەوە', 'غلطت هواية مرات. حاول بعد {s} ثانية'],
  ['users.changePin', 'گۆڕینی کۆدی نهێنی', 'تغيير الرمز السري'],
  ['users.oldPin', 'کۆدی ئێستا', 'الرمز الحالي'],
  ['users.pinChanged', 'کۆدی نهێنی گۆڕدرا', 'تغيّر الرمز السري'],
  ['users.pinResetDone', 'کۆدی {name} نوێ کرایەوە', 'تغيّر رمز {name}'],
  ['users.created', 'هەژماری {name} دروست کرا', 'انسوى حساب {name}'],
  ['users.saved', 'پاشەکەوت کرا', 'انحفظ'],
  ['users.nameRequired', 'ناو پێویستە', 'الاسم مطلوب'],
  ['users.lastOwner', 'دەبێت لانیکەم خاوەنێکی چالاک بمێنێت', 'لازم يبقى مالك واحد فعّال على الأقل'],
  ['users.ownerProtected', 'ناتوانیت هەژماری خاوەنێکی تر بگۆڕیت', 'ما تگدر تغيّر حساب مالك ثاني'],
  ['users.ownerAllPages', 'خاوەن هەموو پەڕەکانی هەیە', 'المالك عنده كل الصفحات'],
  ['users.expiresAt', 'کۆتایی هەژمار', 'انتهاء الحساب'],
  ['users.never', 'هەرگیز', 'أبداً'],
  ['users.noAccess', 'تەنها خاوەن دەتوانێت هەژمارەکان بەڕێوە ببات', 'بس المالك يگدر يدير الحسابات'],

  // account types and the rights editor
  ['accountTypes.title', 'جۆرەکانی هەژمار', 'أنواع الحسابات'],
  ['accountTypes.new', 'جۆری نوێ', 'نوع جديد'],
  ['accountTypes.name', 'ناوی جۆر', 'اسم النوع'],
  ['accountTypes.accounts', '{n} هەژمار', '{n} حساب'],
  ['accountTypes.remove', 'لابردن', 'حذف'],
  ['accountTypes.removeConfirm', 'جۆری {name} لاببرێت؟ هەژمارەکانی مافەکانیان دەمێنێت.', 'نحذف نوع {name}؟ الحسابات تبقى بصلاحياتها.'],
  ['accountTypes.more', 'مافی زیاتر', 'صلاحيات أكثر'],
  ['accountTypes.less', 'کەمتر', 'أقل'],
  ['accountTypes.pages', 'پەڕەکان', 'الصفحات'],
  ['accountTypes.flags', 'کارەکان', 'الأعمال'],
  ['accountTypes.limits', 'سنوورەکان', 'الحدود'],
  ['accountTypes.limitHint', 'بەتاڵ واتە سفر: هەموو بڕێک ڕەزامەندی دەوێت', 'فارغ يعني صفر: أي مبلغ يحتاج موافقة'],
  ['accountTypes.empty', 'هێشتا هیچ جۆرێک نییە', 'بعد ماكو أنواع'],
  ['accountTypes.nameTaken', 'ئەم ناوە پێشتر بەکارهاتووە', 'هذا الاسم مستخدم'],
  ['accountTypes.nameTooLong', 'ناو دەبێت لە ٤٠ پیت کەمتر بێت', 'الاسم لازم أقل من ٤٠ حرف'],
  ['accountTypes.badLimit', 'بڕی سنوور دروست نییە', 'قيمة الحد غلط'],

  // approvals
  ['approvals.title', 'ڕەزامەندییەکان', 'الموافقات'],
  ['approvals.who', 'کێ', 'منو'],
  ['approvals.what', 'چی', 'شنو'],
  ['approvals.amount', 'بڕ', 'المبلغ'],
  ['approvals.ceiling', 'سنوور', 'الحد'],
  ['approvals.document', 'بەڵگە', 'المستند'],
  ['approvals.state', 'دۆخ', 'الحالة'],
  ['approvals.approve', 'پەسەندکردن', 'موافقة'],
  ['approvals.reverse', 'ڕەتکردنەوە', 'رفض'],
  ['approvals.denied', 'مافی ڕەزامەندیت نییە', 'ما عندك صلاحية الموافقة'],
  ['approvals.consequence.record', 'تەنها بڕیارەکەت لە تۆماردا دەنووسرێت؛ هیچ پسوولەیەک ناگۆڕێت.', 'بس قرارك ينكتب بالسجل؛ ما يتغير أي مستند.'],
  ['approvals.consequence.final', 'بڕیار کۆتاییە و ناگۆڕدرێت.', 'القرار نهائي وما يتغير.'],
  ['approvals.reasonHint', 'هۆکاری ڕەتکردنەوە بنووسە', 'اكتب سبب الرفض'],
  ['approvals.notUndo', 'بۆ هەڵوەشاندنەوەی کارەکە خۆی، پسوولەکە هەڵبوەشێنەوە یان گەڕاندنەوە بکە.', 'حتى تلغي العملية نفسها، ألغِ المستند أو سوّي إرجاع.'],
  ['approvals.empty', 'هیچ داواکارییەک نییە', 'ماكو طلبات'],
  ['approvals.pendingOnly', 'چاوەڕوانەکان', 'المعلّقة'],
  ['approvals.all', 'هەموو', 'الكل'],
  ['approvals.state.pending', 'چاوەڕوان', 'معلّق'],
  ['approvals.state.selfApproved', 'خۆی پەسەندی کرد', 'وافق بنفسه'],
  ['approvals.state.approved', 'پەسەندکرا', 'تمت الموافقة'],
  ['approvals.state.reversed', 'ڕەتکرایەوە', 'مرفوض'],
  ['approvals.selfApproval', 'ناتوانیت بڕیار لەسەر داواکاری خۆت بدەیت', 'ما تگدر تقرر على طلبك'],
  ['approvals.alreadyDecided', 'پێشتر بڕیاری لەسەر دراوە', 'انقرر عليه من قبل'],
  ['approvals.reasonRequired', 'هۆکار پێویستە', 'السبب مطلوب'],
  ['approvals.confirm', 'دڵنیای؟', 'متأكد؟'],

  // journal
  ['journal.title', 'تۆماری کارەکان', 'سجل العمليات'],
  ['journal.tabExceptions', 'ناوازەکان', 'الاستثناءات'],
  ['journal.tabAll', 'هەموو تۆمارەکان', 'كل السجل'],
  ['journal.tabApprovals', 'ڕەزامەندی', 'الموافقات'],
  ['journal.time', 'کات', 'الوقت'],
  ['journal.who', 'کێ', 'منو'],
  ['journal.what', 'چی', 'شنو'],
  ['journal.amount', 'بڕ', 'المبلغ'],
  ['journal.severity', 'جۆر', 'النوع'],
  ['journal.chainOk', 'تۆمارەکە تەواو و دەستکاری نەکراوە ({n} تۆمار)', 'السجل سليم وما انلعب بيه ({n} سجل)'],
  ['journal.tampered', 'ئاگاداری: تۆمارەکە دەستکاری کراوە', 'انتباه: السجل انلعب بيه'],
  ['journal.brokenAt', 'لە تۆماری ژمارە {n}', 'عند السجل رقم {n}'],
  ['journal.reason.link', 'زنجیرەکە پچڕاوە', 'السلسلة مقطوعة'],
  ['journal.reason.content', 'ناوەڕۆکی تۆمارێک گۆڕدراوە', 'محتوى سجل تغيّر'],
  ['journal.reason.truncated', 'تۆمارە کۆتاییەکان سڕاونەتەوە (دەبوو {n} بن)', 'آخر السجلات انمسحت (المفروض {n})'],
  ['journal.reason.replaced', 'دوایین تۆمار گۆڕدراوە', 'آخر سجل تبدّل'],
  ['journal.pending', '{n} داواکاری چاوەڕوانن', '{n} طلب معلّق'],
  ['journal.export', 'کۆپیکردن وەک دەق', 'نسخ كنص'],
  ['journal.copied', 'کۆپی کرا', 'انتسخ'],
  ['journal.empty', 'هیچ تۆمارێک نییە', 'ماكو سجلات'],
  ['journal.checking', 'پشکنینی زنجیرە…', 'فحص السلسلة…'],
  ['journal.severity.unapproved', 'ڕەتکراوە', 'مرفوض'],
  ['journal.severity.selfApproved', 'خۆ-پەسەندکراو', 'موافقة ذاتية'],
  ['journal.severity.overCeiling', 'سەرووی سنوور', 'فوق الحد'],
  ['journal.severity.backdated', 'بەرواری پێشوو', 'بتاريخ سابق'],
  ['journal.severity.clockSkew', 'کاتژمێر گەڕاوەتەوە', 'الساعة رجعت'],
  ['journal.severity.void', 'هەڵوەشاندنەوە', 'إلغاء'],
  ['journal.severity.drawerOpen', 'کردنەوەی دەخیلە', 'فتح الدرج'],
  ['journal.severity.priceOverride', 'نرخی خوار سنوور', 'سعر تحت الحد'],
  ['journal.severity.tamper', 'دەستکاری', 'تلاعب'],
  ['journal.severity.pinReset', 'نوێکردنەوەی کۆد', 'تغيير رمز'],
  ['journal.severity.info', 'زانیاری', 'معلومة'],
  ['journal.severity.stockOut', 'دەرچوونی کاڵا', 'خروج بضاعة'],
  ['journal.severity.warn', 'ئاگاداری', 'تنبيه'],
  ['journal.op.create', '{coll}: زیادکردن', '{coll}: إضافة'],
  ['journal.op.update', '{coll}: گۆڕین', '{coll}: تعديل'],
  ['journal.op.void', '{coll}: هەڵوەشاندنەوە', '{coll}: إلغاء'],
  ['journal.type.user.pinChange', 'گۆڕینی کۆدی نهێنی', 'تغيير الرمز السري'],
  ['journal.type.user.pinReset', 'نوێکردنەوەی کۆدی کەسێکی تر', 'تغيير رمز شخص ثاني'],
  ['journal.type.user.edit', 'دەستکاری هەژمار', 'تعديل حساب'],
  ['journal.type.user.pages', 'گۆڕینی پەڕەکان', 'تغيير الصفحات'],
  ['journal.type.user.type', 'گۆڕینی کاری هەژمار', 'تغيير شغلة الحساب'],
  ['journal.type.accountType.save', 'پاشەکەوتی جۆری هەژمار', 'حفظ نوع حساب'],
  ['journal.type.accountType.remove', 'لابردنی جۆری هەژمار', 'حذف نوع حساب'],
  ['journal.type.approval.request', 'داوای ڕەزامەندی', 'طلب موافقة'],
  ['journal.type.approval.decide', 'بڕیاری ڕەزامەندی', 'قرار موافقة'],
  ['journal.type.sale.priceOverride', 'فرۆشتن بە نرخی خوار سنوور', 'بيع تحت الحد'],
  ['journal.type.drawer.noSale', 'کردنەوەی دەخیلە بێ فرۆشتن', 'فتح الدرج بدون بيع'],
  ['journal.type.shift.open', 'کردنەوەی شەفت', 'فتح الشفت'],
  ['journal.type.shift.close', 'داخستنی شەفت', 'سد الشفت'],
  ['journal.type.shift.handover', 'ڕادەستکردنی شەفت', 'تسليم الشفت'],
  ['journal.type.serverEdit', 'گۆڕانکاری لە ڕاژەکارەوە', 'تعديل من السيرفر'],
  ['journal.type.module.change', 'گۆڕینی بەشەکان', 'تغيير الأقسام'],
  ['journal.type.unit.intake', 'وەرگرتنی ئامێر', 'استلام جهاز'],
  ['journal.type.unit.lost', 'ئامێری ونبوو', 'جهاز مفقود'],
  ['journal.type.tradein.buy', 'کڕینی ئامێری بەکارهاتوو', 'شراء جهاز مستعمل'],
  ['journal.type.instalment.waive', 'لێخۆشبوونی قیست', 'إعفاء قسط'],

  // alerts
  ['notif.severity.high', 'گرنگ', 'مهم'],
  ['notif.severity.medium', 'ناوەند', 'متوسط'],
  ['notif.severity.low', 'کەم', 'بسيط'],

  // failures without a text of their own
  ['overlay.failed', 'کارەکە سەرنەکەوت: {msg}', 'العملية فشلت: {msg}'],
];

/* Permission labels: key, Kurdish, Arabic. Hints follow the same keys + ".hint". */
const PERMS: readonly Row[] = [
  ['page:sale', 'فرۆشتن', 'البيع'], ['page:invoices', 'پسوولەکان', 'الفواتير'], ['page:returns', 'گەڕاندنەوە', 'الإرجاع'],
  ['page:customers', 'کڕیاران', 'الزبائن'], ['page:units', 'ئامێرەکان', 'الأجهزة'], ['page:models', 'مۆدێلەکان', 'الموديلات'],
  ['page:items', 'ئێکسسوارات', 'الإكسسوارات'], ['page:repairs', 'چاککردنەوە', 'التصليح'], ['page:warranty', 'گەرەنتی', 'الضمان'],
  ['page:buying', 'کڕین', 'الشراء'], ['page:companies', 'کۆمپانیاکان', 'الشركات'], ['page:money', 'پارەی هاتوو و ڕۆیشتوو', 'القبض والصرف'],
  ['page:cost', 'خەرجییەکان', 'المصاريف'], ['page:bank', 'سندوق', 'الصندوق'], ['page:report', 'ڕاپۆرتەکان', 'التقارير'],
  ['page:shift', 'شەفت و دەخیلە', 'الشفت والدرج'], ['page:notifications', 'ئاگادارکردنەوەکان', 'التنبيهات'], ['page:online', 'فرۆشگای ئۆنلاین', 'المتجر الإلكتروني'],
  ['page:settings', 'ڕێکخستنەکان', 'الإعدادات'],
  ['credit', 'فرۆشتن بە قەرز', 'البيع بالدين'], ['voidOwn', 'هەڵوەشاندنەوەی فرۆشتن', 'إلغاء بيع'],
  ['priceOverride', 'فرۆشتن بە خوار نرخی کەمترین', 'البيع تحت أقل سعر'], ['saleCustomer', 'ناوی کڕیار لەسەر فرۆشتن', 'اسم الزبون على البيع'],
  ['returnsAllow', 'وەرگرتنەوەی کاڵا', 'استرجاع البضاعة'], ['refundIssue', 'گەڕاندنەوەی پارە بە نەقد', 'إرجاع فلوس نقداً'],
  ['unitSell', 'فرۆشتنی ئامێر', 'بيع جهاز'], ['unitAdd', 'زیادکردنی ئامێر', 'إضافة جهاز'], ['unitEdit', 'دەستکاری ئامێر', 'تعديل جهاز'],
  ['unitPrint', 'چاپی لیبڵی ئامێر', 'طباعة ملصق جهاز'], ['unitCost', 'بینینی تێچووی ئامێر', 'رؤية كلفة الجهاز'],
  ['stockCount', 'ژماردنی کۆگا', 'جرد المخزن'], ['stockReceive', 'وەرگرتنی کاڵا', 'استلام بضاعة'], ['modelEdit', 'دەستکاری مۆدێل', 'تعديل موديل'],
  ['sellPrice', 'دانانی نرخی فرۆشتن', 'تحديد سعر البيع'], ['itemAdd', 'زیادکردنی ئێکسسوار', 'إضافة إكسسوار'],
  ['itemEdit', 'دەستکاری ئێکسسوار', 'تعديل إكسسوار'], ['itemCost', 'بینینی تێچووی ئێکسسوار', 'رؤية كلفة الإكسسوار'],
  ['itemPrint', 'چاپی لیبڵی ئێکسسوار', 'طباعة ملصق إكسسوار'], ['repairOpen', 'وەرگرتنی ئامێر بۆ چاککردنەوە', 'استلام جهاز للتصليح'],
  ['repairDiagnose', 'پشکنینی ئامێر', 'فحص الجهاز'], ['repairClose', 'ڕادەستکردنی ئامێری چاککراو', 'تسليم الجهاز المصلّح'],
  ['repairPrice', 'دانانی نرخی چاککردنەوە', 'تحديد سعر التصليح'], ['partUse', 'بەکارهێنانی پارچە', 'استخدام قطع غيار'],
  ['warrantyIssue', 'دانی گەرەنتی', 'إصدار ضمان'], ['warrantyClaim', 'داوای گەرەنتی', 'مطالبة بالضمان'], ['warrantyVoid', 'هەڵوەشاندنەوەی گەرەنتی', 'إلغاء ضمان'],
  ['buyReceive', 'وەرگرتنی کڕین', 'استلام مشتريات'], ['buyAdd', 'تۆمارکردنی کڕین', 'تسجيل شراء'], ['buyEdit', 'دەستکاری کڕین', 'تعديل شراء'],
  ['buyPrint', 'چاپی پسوولەی کڕین', 'طباعة فاتورة شراء'], ['tradeIn', 'کڕینی ئامێری بەکارهاتوو', 'شراء جهاز مستعمل'],
  ['listImport', 'هێنانی لیستی نرخ', 'استيراد قائمة أسعار'], ['orderPlace', 'ناردنی داواکاری کڕین', 'إرسال طلب شراء'], ['orderReceive', 'وەرگرتنی داواکاری', 'استلام طلبية'],
  ['compAdd', 'زیادکردنی کۆمپانیا', 'إضافة شركة'], ['compEdit', 'دەستکاری کۆمپانیا', 'تعديل شركة'], ['compMoney', 'پارەی کۆمپانیاکان', 'حسابات الشركات'],
  ['recvCustomerDebt', 'وەرگرتنی قەرزی کڕیار', 'قبض دين زبون'], ['recvPrint', 'چاپی پسوولەی وەرگرتن', 'طباعة وصل قبض'],
  ['sendGive', 'دانی پارە', 'صرف فلوس'], ['sendPrint', 'چاپی پسوولەی دان', 'طباعة وصل صرف'],
  ['bankDeposit', 'دانانی پارە لە سندوق', 'إيداع بالصندوق'], ['bankWithdraw', 'دەرهێنانی پارە لە سندوق', 'سحب من الصندوق'],
  ['costAdd', 'تۆمارکردنی خەرجی', 'تسجيل مصروف'], ['costEdit', 'دەستکاری خەرجی', 'تعديل مصروف'], ['costCategorise', 'پۆلکردنی خەرجی', 'تصنيف مصروف'],
  ['instalmentOpen', 'کردنەوەی قیست', 'فتح أقساط'], ['instalmentCollect', 'وەرگرتنی قیست', 'قبض قسط'], ['instalmentWaive', 'لێخۆشبوونی قیست', 'إعفاء قسط'],
  ['reportStaff', 'ڕاپۆرتی کارمەندان', 'تقرير الموظفين'], ['reportCost', 'ڕاپۆرتی تێچوو', 'تقرير الكلفة'],
  ['reportMargin', 'ڕاپۆرتی قازانج', 'تقرير الربح'], ['reportBench', 'ڕاپۆرتی چاککردنەوە', 'تقرير التصليح'],
  ['invoiceMoney', 'بینینی پارەی پسوولەکان', 'رؤية مبالغ الفواتير'], ['saleReprint', 'دووبارە چاپکردنی پسوولە', 'إعادة طباعة فاتورة'],
  ['drawerClose', 'داخستنی دەخیلە', 'سد الدرج'], ['drawerOpenNoSale', 'کردنەوەی دەخیلە بێ فرۆشتن', 'فتح الدرج بدون بيع'],
  ['journalRead', 'بینینی تۆماری کارەکان', 'رؤية سجل العمليات'], ['journalExport', 'کۆپیکردنی تۆماری کارەکان', 'نسخ سجل العمليات'],
  ['transferSend', 'ناردنی کاڵا بۆ لق', 'إرسال بضاعة لفرع'], ['transferReceive', 'وەرگرتنی کاڵا لە لق', 'استلام بضاعة من فرع'],
  ['siteManage', 'بەڕێوەبردنی لقەکان', 'إدارة الفروع'], ['userManage', 'بەڕێوەبردنی بەکارهێنەران', 'إدارة المستخدمين'],
  ['userAddRelief', 'زیادکردنی کارمەندی کاتی', 'إضافة موظف مؤقت'], ['pricingRule', 'یاسای نرخدانان', 'قواعد التسعير'],
  ['shopPrinter', 'ڕێکخستنی چاپکەر', 'إعداد الطابعة'], ['shopDisplay', 'ڕێکخستنی شاشە', 'إعداد الشاشة'],
  ['shopLoginLook', 'ڕووکاری چوونەژوورەوە', 'شكل شاشة الدخول'], ['shopModules', 'بەشەکانی دوکان', 'أقسام المحل'],
  ['shopData', 'داتای دوکان', 'بيانات المحل'], ['shopRemote', 'بینین لە مۆبایلەوە', 'العرض على الموبايل'],
  ['custAdd', 'زیادکردنی کڕیار', 'إضافة زبون'], ['custEdit', 'دەستکاری کڕیار', 'تعديل زبون'], ['custDebt', 'بینینی قەرزی کڕیار', 'رؤية ديون الزبائن'],
  ['custDebtReport', 'ڕاپۆرتی قەرزەکان', 'تقرير الديون'], ['backdate', 'تۆمار بە بەرواری پێشوو', 'تسجيل بتاريخ سابق'],
  ['approve', 'پەسەندکردنی داواکاری کەسانی تر', 'الموافقة على طلبات الآخرين'],
];

const LIMITS: readonly Row[] = [
  ['limit.discountPct', 'زۆرترین داشکاندن (٪)', 'أعلى خصم (٪)'],
  ['limit.discountAmount', 'زۆرترین داشکاندن (دینار)', 'أعلى خصم (دينار)'],
  ['limit.creditMax', 'زۆرترین قەرز لە یەک پسوولەدا', 'أعلى دين بفاتورة وحدة'],
  ['limit.customerDebtCeiling', 'زۆرترین کۆی قەرزی کڕیارێک', 'أعلى مجموع دين لزبون'],
  ['limit.voidWindowMin', 'خولەکەکانی هەڵوەشاندنەوەی فرۆشتن', 'دقائق إلغاء البيع'],
  ['limit.refundMax', 'زۆرترین گەڕاندنەوەی پارە', 'أعلى مبلغ إرجاع'],
  ['limit.stocktakeTolerance', 'جیاوازی ڕێگەپێدراوی ژماردن', 'فرق الجرد المسموح'],
  ['limit.repairDiscount', 'زۆرترین داشکاندنی چاککردنەوە', 'أعلى خصم تصليح'],
  ['limit.tradeInMax', 'زۆرترین نرخی ئامێری بەکارهاتوو', 'أعلى سعر جهاز مستعمل'],
  ['limit.recvMax', 'زۆرترین پارەی وەرگیراو', 'أعلى مبلغ قبض'],
  ['limit.sendMax', 'زۆرترین پارەی دراو', 'أعلى مبلغ صرف'],
  ['limit.instalmentMax', 'زۆرترین بڕی قیست', 'أعلى مبلغ أقساط'],
  ['limit.drawerVariance', 'جیاوازی ڕێگەپێدراوی دەخیلە', 'فرق الدرج المسموح'],
  ['limit.backdateDays', 'ڕۆژەکانی بەرواری پێشوو', 'أيام التاريخ السابق'],
];

function table(col: 1 | 2): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of ROWS) out[r[0]] = r[col];
  for (const r of PERMS) out['perm.' + r[0]] = r[col];
  for (const r of LIMITS) out[r[0]] = r[col];
  return out;
}

/** The staff area's texts, by language, ready to merge into the dictionaries. */
export const STAFF_TEXTS: Readonly<{ ku: Readonly<Record<string, string>>; ar: Readonly<Record<string, string>> }> = {
  ku: table(1),
  ar: table(2),
};

function fill(text: string, params?: Record<string, unknown> | null): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const v = params[name];
    if (v === undefined) return whole;
    // Numbers keep their own direction inside right-to-left sentences.
    return typeof v === 'number' ? '\u2066' + String(v) + '\u2069' : String(v);
  });
}

/** The text of `key`: the dictionaries first, then this area's own table. */
export function tt(key: string, params?: Record<string, unknown> | null): string {
  const viaFrame = t(key, params);
  if (viaFrame !== key) return viaFrame;
  const l = lang.value === 'ar' ? 'ar' : 'ku';
  const own = STAFF_TEXTS[l][key] ?? STAFF_TEXTS.ku[key];
  return own === undefined ? key : fill(own, params);
}

/** Whether a text exists for `key` anywhere (hints are shown only when written). */
export function hasTt(key: string): boolean {
  return tt(key) !== key;
}

/** An error's code as the screens show it: its own text where one exists, else overlay.failed. */
export function errorText(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  const code = msg.split(':')[0]!;
  const known: Record<string, string> = {
    PIN_TAKEN: 'users.pinUnique',
    PIN_UNCHANGED: 'users.pinSame',
    NAME_REQUIRED: 'users.nameRequired',
    LAST_OWNER: 'users.lastOwner',
    OWNER_PROTECTED: 'users.ownerProtected',
    OWNER_ALL_PAGES: 'users.ownerAllPages',
    NAME_TAKEN: 'accountTypes.nameTaken',
    NAME_TOO_LONG: 'accountTypes.nameTooLong',
    BAD_LIMIT: 'accountTypes.badLimit',
    SELF_APPROVAL: 'approvals.selfApproval',
    ALREADY_DECIDED: 'approvals.alreadyDecided',
    REVERSE_NEEDS_REASON: 'approvals.reasonRequired',
    CRYPTO_UNAVAILABLE: 'signin.noCrypto',
  };
  if (code === 'PIN_LENGTH') return tt('users.pinLen', { n: Number((e as { need?: number }).need) || 4 });
  if (code === 'PIN_WRONG_OLD') {
    const rem = Number((e as { remainingMs?: number }).remainingMs);
    return rem > 0 ? tt('users.pinLocked', { s: Math.ceil(rem / 1000) }) : tt('users.pinWrongOld');
  }
  if (code === 'PIN_LOCKED') return tt('users.pinLocked', { s: Math.ceil((Number((e as { remainingMs?: number }).remainingMs) || 0) / 1000) });
  if (known[code]) return tt(known[code]!);
  return tt('overlay.failed', { msg });
}
