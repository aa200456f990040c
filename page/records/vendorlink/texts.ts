/*
 * The vendor link's own texts. The message, notice, offer and update-check
 * words already live in the shared dictionaries (control.*, update.*,
 * sync.local, sync.unbound). The vendor is named as the shop knows it: the
 * till's support ("پشتیوانی Kestrova" / "دعم Kestrova").
 */
import type { TextRow } from '../../kit/text';

export const LINK_TEXT_ROWS: readonly TextRow[] = [
  // The top bar's short words, then the longer line of its tooltip.
  ['sync.synced', 'هەمووی نێردراوە', 'كلشي انرسل'],
  ['sync.synced.hint', 'هەموو گۆڕانکارییەکان گەیشتوونەتە پشتیوانی Kestrova.', 'كل التغييرات وصلت لدعم Kestrova.'],
  ['sync.sending', 'ناردنی {n}…', 'دا يرسل {n}…'],
  ['sync.sending.hint', '{n} گۆڕانکاری چاوەڕێی ناردنن بۆ پشتیوانی Kestrova.', '{n} تغيير ينتظر الإرسال لدعم Kestrova.'],
  ['sync.offline', 'بێ ئینتەرنێت', 'ماكو إنترنت'],
  ['sync.offline.n', 'بێ ئینتەرنێت · {n} ماوە', 'ماكو إنترنت · {n} باقي'],
  ['sync.offline.hint', 'نەگەیشتە پشتیوانی Kestrova. {n} گۆڕانکاری لەسەر ئەم کۆمپیوتەرە پارێزراون و کە ئینتەرنێت هاتەوە دەنێردرێن.',
    'ما وصلنا لدعم Kestrova. {n} تغيير محفوظ على هذا الكمبيوتر وينرسل من يرجع الإنترنت.'],
  ['sync.stopped', 'ناردن وەستاوە', 'الإرسال متوقف'],
  ['sync.stopped.hint', 'پشتیوانی Kestrova ئەم کۆمپیوتەرەی وەرنەگرت و ناردن وەستا. پەیوەندییان پێوە بکە.',
    'دعم Kestrova ما قبل هذا الكمبيوتر ووقّف الإرسال. اتصل بيهم.'],
  ['sync.checking', 'پشکنین…', 'دا يفحص…'],
  ['sync.local.hint', 'پەیوەندی بە پشتیوانی Kestrova نییە؛ داتا تەنها لەسەر ئەم کۆمپیوتەرە پارێزراوە.',
    'ماكو اتصال بدعم Kestrova؛ البيانات محفوظة بس على هذا الكمبيوتر.'],
  ['sync.unbound.hint', 'ئەم پەڕەیە لە وێبگەڕدا کراوەتەوە، بۆیە ناردن بۆ پشتیوانی Kestrova نییە.',
    'هذه الصفحة مفتوحة بالمتصفح، فماكو إرسال لدعم Kestrova.'],

  // The details dialog and the about screen's section.
  ['control.title', 'پەیوەندی بە پشتیوانی Kestrova', 'الاتصال بدعم Kestrova'],
  ['control.state', 'دۆخ', 'الحالة'],
  ['control.store', 'ناوی دوکان لای Kestrova', 'اسم المحل عند Kestrova'],
  ['control.lastPush', 'دوایین ناردن', 'آخر إرسال'],
  ['control.lastPush.never', 'هێشتا لەم دانیشتنەدا نەنێردراوە', 'بعد ما انرسل شي من فتحنا البرنامج'],
  ['control.pending', 'چاوەڕێی ناردن', 'ينتظر الإرسال'],
  ['control.dropped', 'تێکچوو، نەنێردرا', 'خربان، ما انرسل'],
  ['control.device', 'ناوی ئەم کۆمپیوتەرە', 'اسم هذا الكمبيوتر'],
  ['control.server', 'ناونیشانی خزمەتگوزاری', 'عنوان الخدمة'],
  ['control.contact', 'پەیوەندی بە پشتیوانی', 'التواصل ويا الدعم'],
  ['control.phone', 'تەلەفۆن', 'الهاتف'],
  ['control.whatsapp', 'واتسئاپ', 'واتساب'],
  ['control.checkNow', 'ئێستا بپشکنە', 'افحص هسه'],
  ['control.checkFailed', 'نەگەیشتە پشتیوانی Kestrova؛ دواتر هەوڵ بدەرەوە.', 'ما وصلنا لدعم Kestrova؛ حاول بعدين.'],
  ['control.checked', 'پشکنرا.', 'انفحص.'],
  ['control.off', 'پەیوەندی بە پشتیوانی Kestrova لەم کۆمپیوتەرەدا کوژاوەتەوە.', 'الاتصال بدعم Kestrova مطفي على هذا الكمبيوتر.'],
  ['control.notEnrolled', 'ئەم کۆمپیوتەرە هێشتا لای پشتیوانی Kestrova تۆمار نەکراوە.', 'هذا الكمبيوتر بعد ما متسجل عند دعم Kestrova.'],
  ['control.configError', 'ڕێکخستنی پەیوەندییەکە هەڵەیە ({e}).', 'إعدادات الاتصال بيها غلط ({e}).'],
  ['control.close', 'داخستن', 'إغلاق'],
];
