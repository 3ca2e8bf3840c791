// Latin text in Nunito (shipped with the page), Chinese text in whatever CJK font the system has.
export const appFontFamily =
  "Nunito, 'Noto Sans CJK SC', 'Source Han Sans SC', 'PingFang SC', 'Microsoft YaHei', 'WenQuanYi Micro Hei', sans-serif"
