// Business-day rules read the local clock; the shop runs in Baghdad.
process.env.TZ = 'Asia/Baghdad';
