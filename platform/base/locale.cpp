// The locales the machine can be set to, their items, and date and time pictures.
#include <cstring>
#include <string>
#include <vector>

#include "locale_internal.h"
#include "plat/codepage.h"
#include "base/machine.h"
#include "plat/unicode.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"

namespace plat {
namespace {

// Day and month names shared by the locales of one language. The arrays are indexed directly by
// LookupItem and FormatDate, so their order matters.
struct Names {
  const char16_t* days[7];  // Monday first
  const char16_t* abbrev_days[7];
  const char16_t* months[12];
  const char16_t* abbrev_months[12];
  // FormatDate tests only [0] before it indexes the rest, so a table must fill all twelve entries
  // or none.
  const char16_t* genitive_months[12];  // [0] null: the same as months
};

constexpr Names kEnglish = {
    {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"},
    {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"},
    {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October",
     u"November", u"December"},
    {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
    {}};
constexpr Names kGerman = {
    {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
    {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"},
    {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
     u"November", u"Dezember"},
    {u"Jan", u"Feb", u"Mär", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
    {}};
constexpr Names kFrench = {
    {u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi", u"dimanche"},
    {u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam.", u"dim."},
    {u"janvier", u"février", u"mars", u"avril", u"mai", u"juin", u"juillet", u"août", u"septembre", u"octobre",
     u"novembre", u"décembre"},
    {u"janv.", u"févr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"août", u"sept.", u"oct.", u"nov.", u"déc."},
    {}};
// The last array holds the month forms used beside a day number: "1 stycznia 2024", but "styczeń
// 2024" without the day.
constexpr Names kPolish = {
    {u"poniedziałek", u"wtorek", u"środa", u"czwartek", u"piątek", u"sobota", u"niedziela"},
    {u"pon.", u"wt.", u"śr.", u"czw.", u"pt.", u"sob.", u"niedz."},
    {u"styczeń", u"luty", u"marzec", u"kwiecień", u"maj", u"czerwiec", u"lipiec", u"sierpień", u"wrzesień",
     u"październik", u"listopad", u"grudzień"},
    {u"sty", u"lut", u"mar", u"kwi", u"maj", u"cze", u"lip", u"sie", u"wrz", u"paź", u"lis", u"gru"},
    {u"stycznia", u"lutego", u"marca", u"kwietnia", u"maja", u"czerwca", u"lipca", u"sierpnia", u"września",
     u"października", u"listopada", u"grudnia"}};
constexpr Names kRussian = {
    {u"понедельник", u"вторник", u"среда", u"четверг", u"пятница", u"суббота", u"воскресенье"},
    {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"},
    {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь", u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь",
     u"Декабрь"},
    {u"янв", u"фев", u"мар", u"апр", u"май", u"июн", u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"},
    {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня", u"июля", u"августа", u"сентября", u"октября",
     u"ноября", u"декабря"}};
constexpr Names kJapanese = {
    {u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日", u"日曜日"},
    {u"月", u"火", u"水", u"木", u"金", u"土", u"日"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"},
    {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
    {}};
constexpr Names kChineseSimplified = {
    {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"},
    {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"},
    {u"一月", u"二月", u"三月", u"四月", u"五月", u"六月", u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"},
    {}};
constexpr Names kChineseTraditional = {
    {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"},
    {u"週一", u"週二", u"週三", u"週四", u"週五", u"週六", u"週日"},
    {u"一月", u"二月", u"三月", u"四月", u"五月", u"六月", u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"},
    {}};
constexpr Names kKorean = {
    {u"월요일", u"화요일", u"수요일", u"목요일", u"금요일", u"토요일", u"일요일"},
    {u"월", u"화", u"수", u"목", u"금", u"토", u"일"},
    {u"1월", u"2월", u"3월", u"4월", u"5월", u"6월", u"7월", u"8월", u"9월", u"10월", u"11월", u"12월"},
    {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
    {}};

// One row of kLocales. The rows are filled by position, so a field added or moved here must be
// added or moved in each row as well.
struct Locale {
  LCID lcid;
  const char16_t* name;      // LOCALE_SNAME
  const char16_t* iso639;    // LOCALE_SISO639LANGNAME
  const char16_t* iso3166;   // LOCALE_SISO3166CTRYNAME
  const char16_t* language;  // LOCALE_SLANGUAGE
  const char16_t* eng_language;
  const char16_t* eng_country;
  const char16_t* native_language;
  const char16_t* native_country;
  const char16_t* abbrev_language;
  const char16_t* abbrev_country;
  unsigned country_code;
  // The ANSI page is the one the A functions convert with unless LOCALE_USE_CP_ACP is given.
  UINT acp, oemcp;
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* list;
  unsigned measure;  // 0 metric, 1 U.S.
  unsigned paper;    // 1 letter, 9 A4
  const char16_t* currency;
  const char16_t* date_sep;
  const char16_t* time_sep;
  // LookupItem derives the date order and the leading-zero items for day and month from this
  // picture, so changing it changes them too.
  const char16_t* short_date;
  const char16_t* long_date;
  const char16_t* year_month;
  // Also the source of the 12/24-hour item and the hour's leading-zero item, and the default
  // picture of the time functions.
  const char16_t* time_format;
  const char16_t* short_time;
  // Empty in several 24-hour locales; a marker field then writes nothing.
  const char16_t* am;
  const char16_t* pm;
  const Names* names;
};

// The no-break space used as a thousands separator, named because in a row it would look like an
// ordinary space.
constexpr char16_t kNbsp[] = u"\u00A0";

// One row per locale, wrapped by hand so that a row reads as one record.
// clang-format off
constexpr Locale kLocales[] = {
    {1033, u"en-US", u"en", u"US", u"English (United States)", u"English", u"United States", u"English",
     u"United States", u"ENU", u"USA", 1, 1252, 437, u".", u",", u",", 1, 1, u"$", u"/", u":", u"M/d/yyyy",
     u"dddd, MMMM d, yyyy", u"MMMM yyyy", u"h:mm:ss tt", u"h:mm tt", u"AM", u"PM", &kEnglish},
    {2057, u"en-GB", u"en", u"GB", u"English (United Kingdom)", u"English", u"United Kingdom", u"English",
     u"United Kingdom", u"ENG", u"GBR", 44, 1252, 850, u".", u",", u",", 0, 9, u"£", u"/", u":", u"dd/MM/yyyy",
     u"dd MMMM yyyy", u"MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"am", u"pm", &kEnglish},
    {4105, u"en-CA", u"en", u"CA", u"English (Canada)", u"English", u"Canada", u"English", u"Canada", u"ENC",
     u"CAN", 2, 1252, 850, u".", u",", u",", 0, 1, u"$", u"-", u":", u"yyyy-MM-dd", u"MMMM d, yyyy", u"MMMM, yyyy",
     u"h:mm:ss tt", u"h:mm tt", u"a.m.", u"p.m.", &kEnglish},
    {1031, u"de-DE", u"de", u"DE", u"Deutsch (Deutschland)", u"German", u"Germany", u"Deutsch", u"Deutschland",
     u"DEU", u"DEU", 49, 1252, 850, u",", u".", u";", 0, 9, u"€", u".", u":", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy",
     u"MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"", u"", &kGerman},
    {1036, u"fr-FR", u"fr", u"FR", u"Français (France)", u"French", u"France", u"français", u"France", u"FRA",
     u"FRA", 33, 1252, 850, u",", kNbsp, u";", 0, 9, u"€", u"/", u":", u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"", u"", &kFrench},
    {3084, u"fr-CA", u"fr", u"CA", u"Français (Canada)", u"French", u"Canada", u"français", u"Canada", u"FRC",
     u"CAN", 2, 1252, 850, u",", kNbsp, u";", 0, 1, u"$", u"-", u":", u"yyyy-MM-dd", u"d MMMM yyyy", u"MMMM yyyy",
     u"HH:mm:ss", u"HH:mm", u"", u"", &kFrench},
    {1041, u"ja-JP", u"ja", u"JP", u"日本語 (日本)", u"Japanese", u"Japan", u"日本語", u"日本", u"JPN", u"JPN", 81,
     932, 932, u".", u",", u",", 0, 9, u"¥", u"/", u":", u"yyyy/MM/dd", u"yyyy'年'M'月'd'日'", u"yyyy'年'M'月'",
     u"H:mm:ss", u"H:mm", u"午前", u"午後", &kJapanese},
    {2052, u"zh-CN", u"zh", u"CN", u"中文(中华人民共和国)", u"Chinese", u"China", u"中文", u"中华人民共和国", u"CHS",
     u"CHN", 86, 936, 936, u".", u",", u",", 0, 9, u"¥", u"/", u":", u"yyyy/M/d", u"yyyy'年'M'月'd'日'",
     u"yyyy'年'M'月'", u"H:mm:ss", u"H:mm", u"上午", u"下午", &kChineseSimplified},
    {1028, u"zh-TW", u"zh", u"TW", u"中文(台灣)", u"Chinese", u"Taiwan", u"中文", u"台灣", u"CHT", u"TWN", 886, 950,
     950, u".", u",", u",", 0, 9, u"NT$", u"/", u":", u"yyyy/M/d", u"yyyy'年'M'月'd'日'", u"yyyy'年'M'月'",
     u"tt hh:mm:ss", u"tt hh:mm", u"上午", u"下午", &kChineseTraditional},
    {1042, u"ko-KR", u"ko", u"KR", u"한국어(대한민국)", u"Korean", u"Korea", u"한국어", u"대한민국", u"KOR", u"KOR", 82,
     949, 949, u".", u",", u",", 0, 9, u"₩", u"-", u":", u"yyyy-MM-dd", u"yyyy'년' M'월' d'일' dddd",
     u"yyyy'년' M'월'", u"tt h:mm:ss", u"tt h:mm", u"오전", u"오후", &kKorean},
    {1045, u"pl-PL", u"pl", u"PL", u"polski (Polska)", u"Polish", u"Poland", u"polski", u"Polska", u"PLK", u"POL",
     48, 1250, 852, u",", kNbsp, u";", 0, 9, u"zł", u".", u":", u"dd.MM.yyyy", u"d MMMM yyyy", u"MMMM yyyy",
     u"HH:mm:ss", u"HH:mm", u"", u"", &kPolish},
    {1049, u"ru-RU", u"ru", u"RU", u"русский (Россия)", u"Russian", u"Russia", u"русский", u"Россия", u"RUS", u"RUS",
     7, 1251, 866, u",", kNbsp, u";", 0, 9, u"₽", u".", u":", u"dd.MM.yyyy", u"d MMMM yyyy 'г.'", u"MMMM yyyy",
     u"H:mm:ss", u"H:mm", u"", u"", &kRussian},
    {LOCALE_INVARIANT, u"", u"iv", u"IV", u"Invariant Language (Invariant Country)", u"Invariant Language",
     u"Invariant Country", u"Invariant Language", u"Invariant Country", u"IVL", u"IVC", 1, 1252, 437, u".", u",",
     u",", 0, 9, u"¤", u"/", u":", u"MM/dd/yyyy", u"dddd, dd MMMM yyyy", u"yyyy MMMM", u"HH:mm:ss", u"HH:mm",
     u"AM", u"PM", &kEnglish},
};
// clang-format on

const Locale* FindExact(LCID lcid) {
  // Matches the invariant row too, so callers that don't want it must exclude it. The pointer
  // leads into the constant table and stays valid for the whole run.
  for (const auto& l : kLocales)
    if (l.lcid == lcid) return &l;
  return nullptr;
}

// The result has a row in the table and is not the invariant locale, which lets Resolve look it up
// without a further fallback. A setting of 1043, for example, has no row and gives 1033.
LCID MachineLcid() {
  const LCID v = MachineSettingNumber("LCID", 1033);
  return FindExact(v) && v != LOCALE_INVARIANT ? v : 1033;
}

// The locale an LCID stands for: the user and system defaults are the machine's; a language
// with a neutral sublanguage is its first country; the sort id is ignored.
const Locale* Resolve(LCID lcid) {
  // Keeps the language identifier: 0x00010407, German with another sort order, becomes 0x0407,
  // which is 1031.
  lcid &= 0xFFFF;
  // Must come before the searches below: these values carry primary language 0, which no row has,
  // so they would end as unknown.
  if (lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) lcid = MachineLcid();
  if (const Locale* l = FindExact(lcid)) return l;
  if (SUBLANGID(lcid) == SUBLANG_NEUTRAL || SUBLANGID(lcid) == SUBLANG_DEFAULT) {
    // The order of the rows decides which country stands for a language: 0x0009 gives en-US,
    // 0x000C fr-FR and 0x0004 zh-CN. Another sublanguage without a row, such as 0x0C07, is not
    // replaced by a relative and gives null.
    for (const auto& l : kLocales)
      if (PRIMARYLANGID(l.lcid) == PRIMARYLANGID(lcid) && l.lcid != LOCALE_INVARIANT) return &l;
  }
  return nullptr;
}

std::u16string Decimal(unsigned v) { return FromUtf8(std::to_string(v)); }
std::u16string Hex4(unsigned v) {
  // The mask leaves at most four hex digits, so they and the terminator fit. 1033 gives "0409".
  char b[8];
  std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
  return FromUtf8(b);
}

// Numeric facts derived from the pictures, as the platform reports them.
unsigned DateOrder(std::u16string_view pic) {
  // A letter that is absent gives npos, the largest position, and so counts as last. "M/d/yyyy"
  // gives 0, "dd/MM/yyyy" gives 1 and "yyyy-MM-dd" gives 2.
  const auto d = pic.find(u'd'), m = pic.find(u'M'), y = pic.find(u'y');
  if (y < m && y < d) return 2;
  if (d < m) return 1;
  return 0;
}

// One looked-up item. Numeric items carry their text as well, so either form can be returned;
// `numeric` tells whether `number` means anything.
struct Item {
  std::u16string text;
  bool numeric = false;
  DWORD number = 0;
};

// Expects the type without modifier flags, since it compares whole values; LocaleItem strips them
// first. An unknown type gives nullopt.
std::optional<Item> LookupItem(const Locale& l, LCTYPE type) {
  auto num = [](DWORD v, std::u16string text) { return Item{std::move(text), true, v}; };
  auto str = [](std::u16string_view s) { return Item{std::u16string(s), false, 0}; };
  const std::u16string_view tf = l.time_format;
  // The name items are consecutive constants, so the distance from the first one is the array
  // index: the seventh day, at distance 6, is Sunday.
  if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7) return str(l.names->days[type - LOCALE_SDAYNAME1]);
  if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7)
    return str(l.names->abbrev_days[type - LOCALE_SABBREVDAYNAME1]);
  // The upper bound is exclusive because the abbreviated month names begin right after the twelve
  // full ones.
  if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12)
    return str(l.names->months[type - LOCALE_SMONTHNAME1]);
  if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12)
    return str(l.names->abbrev_months[type - LOCALE_SABBREVMONTHNAME1]);
  switch (type) {
    // Text and number differ in base here: de-DE reads "0407" as text and 1031 as a number.
    case LOCALE_ILANGUAGE: return num(l.lcid, Hex4(l.lcid));
    case LOCALE_IDEFAULTLANGUAGE: return num(l.lcid, Hex4(l.lcid));
    case LOCALE_SLANGUAGE: return str(l.language);
    case LOCALE_SENGLANGUAGE: return str(l.eng_language);
    case LOCALE_SABBREVLANGNAME: return str(l.abbrev_language);
    case LOCALE_SNATIVELANGNAME: return str(l.native_language);
    case LOCALE_ICOUNTRY: return num(l.country_code, Decimal(l.country_code));
    case LOCALE_IDEFAULTCOUNTRY: return num(l.country_code, Decimal(l.country_code));
    case LOCALE_SCOUNTRY: return str(l.native_country);
    case LOCALE_SENGCOUNTRY: return str(l.eng_country);
    case LOCALE_SNATIVECTRYNAME: return str(l.native_country);
    case LOCALE_SABBREVCTRYNAME: return str(l.abbrev_country);
    // This is the OEM page, 437 for en-US; the ANSI page, 1252 there, is the item below.
    case LOCALE_IDEFAULTCODEPAGE: return num(l.oemcp, Decimal(l.oemcp));
    case LOCALE_IDEFAULTANSICODEPAGE: return num(l.acp, Decimal(l.acp));
    case LOCALE_SLIST: return str(l.list);
    case LOCALE_IMEASURE: return num(l.measure, Decimal(l.measure));
    case LOCALE_IPAPERSIZE: return num(l.paper, Decimal(l.paper));
    case LOCALE_SDECIMAL: return str(l.decimal);
    case LOCALE_STHOUSAND: return str(l.thousand);
    // Groups of three digits, repeated to the left: 1234567 becomes 1,234,567 with a comma as
    // separator.
    case LOCALE_SGROUPING: return str(u"3;0");
    case LOCALE_IDIGITS: return num(2, u"2");
    case LOCALE_ILZERO: return num(1, u"1");
    case LOCALE_SNATIVEDIGITS: return str(u"0123456789");
    case LOCALE_SCURRENCY: return str(l.currency);
    case LOCALE_SDATE: return str(l.date_sep);
    case LOCALE_STIME: return str(l.time_sep);
    case LOCALE_SSHORTDATE: return str(l.short_date);
    case LOCALE_SLONGDATE: return str(l.long_date);
    case LOCALE_SYEARMONTH: return str(l.year_month);
    case LOCALE_STIMEFORMAT: return str(l.time_format);
    case LOCALE_SSHORTTIME: return str(l.short_time);
    // "dd.MM.yyyy" gives 1, day first.
    case LOCALE_IDATE: {
      const unsigned v = DateOrder(l.short_date);
      return num(v, Decimal(v));
    }
    case LOCALE_ILDATE: {
      const unsigned v = DateOrder(l.long_date);
      return num(v, Decimal(v));
    }
    // The test result converts to 1 or 0: "HH:mm:ss" gives 1 for a 24-hour clock, "h:mm:ss tt"
    // gives 0.
    case LOCALE_ITIME: {
      const unsigned v = tf.find(u'H') != std::u16string_view::npos;
      return num(v, Decimal(v));
    }
    case LOCALE_ICENTURY: return num(1, u"1");
    // Either hour letter counts when doubled: "tt hh:mm:ss" gives 1, "H:mm:ss" gives 0.
    case LOCALE_ITLZERO: {
      const unsigned v = tf.find(u"hh") != std::u16string_view::npos || tf.find(u"HH") != std::u16string_view::npos;
      return num(v, Decimal(v));
    }
    // "yyyy/MM/dd" gives 1, "yyyy/M/d" gives 0.
    case LOCALE_IDAYLZERO: {
      const unsigned v = std::u16string_view(l.short_date).find(u"dd") != std::u16string_view::npos;
      return num(v, Decimal(v));
    }
    case LOCALE_IMONLZERO: {
      const unsigned v = std::u16string_view(l.short_date).find(u"MM") != std::u16string_view::npos;
      return num(v, Decimal(v));
    }
    case LOCALE_S1159: return str(l.am);
    case LOCALE_S2359: return str(l.pm);
    case LOCALE_SISO639LANGNAME: return str(l.iso639);
    case LOCALE_SISO3166CTRYNAME: return str(l.iso3166);
    case LOCALE_SNAME: return str(l.name);
    // LocaleItem turns this into ERROR_INVALID_PARAMETER.
    default: return std::nullopt;
  }
}

// Pictures: a run of one field letter, or literal text ('quoted' or plain).
struct Token {
  // Decides which of the other two members is in use: `text` for a literal, `count`, the length of
  // the run, for a field.
  char16_t field = 0;  // 0: literal
  std::size_t count = 0;
  std::u16string text;
};

// Splits a picture, with `letters` naming the characters that count as fields; other characters
// are copied as text even without quotes. With the date letters, "d MMMM yyyy 'г.'" becomes d×1, "
// ", M×4, " ", y×4 and " г.", the last space and the quoted text joined in one literal.
std::vector<Token> Tokenize(std::u16string_view pic, std::u16string_view letters) {
  std::vector<Token> out;
  // Extends the last literal instead of starting a new one, so two literals never stand side by
  // side. DropFields relies on this when it looks at just one neighbour.
  auto literal = [&](char16_t c) {
    if (out.empty() || out.back().field) out.push_back(Token{});
    out.back().text += c;
  };
  for (std::size_t i = 0; i < pic.size();) {
    const char16_t c = pic[i];
    if (c == u'\'') {
      ++i;
      if (i < pic.size() && pic[i] == u'\'') {  // '' is a quote
        literal(u'\'');
        ++i;
        continue;
      }
      // Inside quotes a doubled quote stands for one and a single quote ends the text: 'o''clock'
      // gives o'clock. Without a closing quote the rest of the picture is literal, field letters
      // included.
      while (i < pic.size()) {
        if (pic[i] == u'\'') {
          if (i + 1 < pic.size() && pic[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(pic[i++]);
      }
      continue;
    }
    if (letters.find(c) != std::u16string_view::npos) {
      // Only an unbroken run of the same letter forms a field; its length later selects the
      // number, padded number or name.
      std::size_t n = 0;
      while (i < pic.size() && pic[i] == c) ++n, ++i;
      out.push_back(Token{c, n, {}});
      continue;
    }
    literal(c);
    ++i;
  }
  return out;
}

// Removes the fields `drop` with the literal that separates each from the field before it
// (or, for a leading field, from the one after it).
void DropFields(std::vector<Token>& t, std::u16string_view drop) {
  // Dropping s from "h:mm:ss tt" removes the ss and the colon before it, leaving "h:mm tt".
  // Dropping t from "tt h:mm:ss" takes the space after it instead, leaving "h:mm:ss".
  for (std::size_t i = 0; i < t.size();) {
    if (!t[i].field || drop.find(t[i].field) == std::u16string_view::npos) {
      ++i;
      continue;
    }
    std::size_t from = i, to = i + 1;
    // An index of at least 2 means that the literal has a field before it and so is a separator. A
    // literal that opens the picture is a prefix and stays.
    if (i > 0 && !t[i - 1].field && i >= 2) {
      from = i - 1;
    } else if (i + 1 < t.size() && !t[i + 1].field) {
      to = i + 2;
    }
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(from), t.begin() + static_cast<std::ptrdiff_t>(to));
    // The tokens behind the gap have moved down, so the scan goes on at the first erased position;
    // stepping past it would skip one unexamined.
    i = from;
  }
}

// Widens but does not cut: 7 to width 2 gives "07", while a five-digit year stays whole at width
// 4.
std::u16string Pad(unsigned v, std::size_t width) {
  std::u16string s = Decimal(v);
  while (s.size() < width) s.insert(s.begin(), u'0');
  return s;
}

bool ValidDate(const SYSTEMTIME& t) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays below. The caller's wDayOfWeek is not looked
  // at, since FormatDate works the weekday out itself.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  return t.wDay <= kDays[t.wMonth - 1] + (t.wMonth == 2 && leap ? 1 : 0);
}

// The fields are unsigned, so upper bounds are enough. A leap second, 60, is refused.
bool ValidTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Zeller's congruence. For 29 February 2024: month 14 of 2023, k = 23, j = 20, and 29 + 39 + 23 +
// 5 + 5 + 100 = 201, which leaves 5 modulo 7. The shift to Sunday-first makes that 4, a Thursday.
unsigned DayOfWeek(const SYSTEMTIME& t) {  // 0 Sunday
  int y = t.wYear, m = t.wMonth;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m < 3) m += 12, --y;
  const int k = y % 100, j = y / 100;
  const int h = (t.wDay + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
  return static_cast<unsigned>((h + 6) % 7);
}

// Needs a date that ValidDate has passed, because the month indexes the name tables unchecked.
std::u16string FormatDate(const Locale& l, const SYSTEMTIME& t, std::u16string_view pic) {
  const auto tokens = Tokenize(pic, u"dMyg");
  // Settled over the whole picture before anything is written, as the day may stand after the
  // month. Only d and dd count; ddd and dddd are weekday names and do not call for the genitive.
  bool has_day = false;
  for (const auto& k : tokens)
    if (k.field == u'd' && k.count <= 2) has_day = true;
  const unsigned dow = DayOfWeek(t);
  // Turns Sunday-first into the tables' order: Sunday 0 becomes 6, Monday 1 becomes 0.
  const unsigned day_index = (dow + 6) % 7;  // Monday first
  std::u16string out;
  for (const auto& k : tokens) {
    switch (k.field) {
      case 0: out += k.text; break;
      case u'd':
        if (k.count == 1) out += Decimal(t.wDay);
        else if (k.count == 2) out += Pad(t.wDay, 2);
        else if (k.count == 3) out += l.names->abbrev_days[day_index];
        else out += l.names->days[day_index];
        break;
      case u'M':
        // The genitive applies to the full name alone; numbers and abbreviations are the same with
        // or without a day.
        if (k.count == 1) out += Decimal(t.wMonth);
        else if (k.count == 2) out += Pad(t.wMonth, 2);
        else if (k.count == 3) out += l.names->abbrev_months[t.wMonth - 1];
        else
          out += (has_day && l.names->genitive_months[0]) ? l.names->genitive_months[t.wMonth - 1]
                                                          : l.names->months[t.wMonth - 1];
        break;
      case u'y':
        // For 2005, y gives "5", yy gives "05", and three letters or more give "2005".
        if (k.count == 1) out += Decimal(t.wYear % 100);
        else if (k.count == 2) out += Pad(t.wYear % 100, 2);
        else out += Pad(t.wYear, 4);
        break;
      // The same text for each locale, however many letters the run has.
      case u'g': out += u"A.D."; break;
    }
  }
  return out;
}

std::u16string FormatTime(const Locale& l, const SYSTEMTIME& t, std::u16string_view pic, DWORD flags) {
  // Case matters here: h is the 12-hour and H the 24-hour field, and m is minutes. There is no
  // field for milliseconds.
  auto tokens = Tokenize(pic, u"hHmst");
  // Dropping the minutes takes the seconds along, so this flag wins when both are given:
  // "HH:mm:ss" becomes "HH", or "HH:mm" with only the seconds dropped.
  if (flags & TIME_NOMINUTESORSECONDS) DropFields(tokens, u"ms");
  else if (flags & TIME_NOSECONDS) DropFields(tokens, u"s");
  // Works on what the drops above left: "h:mm tt" becomes "h:mm".
  if (flags & TIME_NOTIMEMARKER) DropFields(tokens, u"t");
  std::u16string out;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const unsigned h12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
  // Noon belongs to the second half of the day, midnight to the first.
  const std::u16string_view marker = t.wHour < 12 ? l.am : l.pm;
  for (const auto& k : tokens) {
    char16_t f = k.field;
    // Changes the hour's meaning but keeps its width: at 14 o'clock "h:mm tt" starts with "14".
    // The marker stays unless TIME_NOTIMEMARKER removes it as well.
    if (f == u'h' && (flags & TIME_FORCE24HOURFORMAT)) f = u'H';
    switch (f) {
      case 0: out += k.text; break;
      case u'h': out += k.count == 1 ? Decimal(h12) : Pad(h12, 2); break;
      case u'H': out += k.count == 1 ? Decimal(t.wHour) : Pad(t.wHour, 2); break;
      case u'm': out += k.count == 1 ? Decimal(t.wMinute) : Pad(t.wMinute, 2); break;
      case u's': out += k.count == 1 ? Decimal(t.wSecond) : Pad(t.wSecond, 2); break;
      // A single t writes just the first character, "A" of "AM"; on an empty marker this gives an
      // empty text.
      case u't': out += k.count == 1 ? marker.substr(0, 1) : marker; break;
    }
  }
  return out;
}

// Copies a result into the caller's buffer by the platform's rules: size query with 0, the
// terminator counted, ERROR_INSUFFICIENT_BUFFER when short.
int PutW(const std::u16string& s, LPWSTR buf, int cch) {
  // Counted in UTF-16 units, so a character outside the basic plane takes two.
  const int need = static_cast<int>(s.size()) + 1;
  // Answered before the buffer is touched, so the buffer may be null here.
  if (cch == 0) return need;
  // A short buffer is left as it was; no cut text is written.
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, s.c_str(), static_cast<std::size_t>(need) * sizeof(WCHAR));
  return need;
}

int PutA(const std::u16string& s, UINT cp, LPSTR buf, int cch) {
  // Encoded before measuring, because sizes here are bytes: "日本" in code page 932 needs 4 + 1 = 5,
  // where PutW needs 3. If the encoding yields no value, the result is an empty string.
  const std::string bytes = EncodeCodePage(cp, s).value_or(std::string());
  const int need = static_cast<int>(bytes.size()) + 1;
  if (cch == 0) return need;
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, bytes.c_str(), static_cast<std::size_t>(need));
  return need;
}

// A checked request, ready to format: the locale points into the constant table, and the picture
// is a copy that doesn't depend on the caller's buffer.
struct DateTimeRequest {
  const Locale* locale = nullptr;
  SYSTEMTIME when{};
  std::u16string picture;
};

// The checks shared by the W and A date functions; their order decides which error is set when
// several things are wrong. `has_fmt` is separate from `fmt` because the A function passes a
// non-null pointer even when its caller gave no picture.
std::optional<DateTimeRequest> PrepareDate(LCID lcid, DWORD flags, const SYSTEMTIME* date, const char16_t* fmt,
                                           bool has_fmt, bool buf_ok, int cch) {
  DateTimeRequest r;
  if (cch < 0 || !buf_ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Clearing the lowest set bit with kinds & (kinds - 1) leaves something only if two kinds were
  // given: 3 & 2 is 2, so short and long together are refused. A kind along with a picture of the
  // caller's own is refused too.
  const DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
  // DATE_USE_ALT_CALENDAR and LOCALE_NOUSEROVERRIDE are accepted but change nothing in the result.
  if ((flags & ~(DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | DATE_USE_ALT_CALENDAR | LOCALE_NOUSEROVERRIDE |
                 LOCALE_USE_CP_ACP)) ||
      (kinds & (kinds - 1)) || (has_fmt && kinds)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
  }
  r.locale = Resolve(lcid);
  if (!r.locale) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (date) {
    r.when = *date;
  } else {
    GetLocalTime(&r.when);
  }
  // Must pass before FormatDate runs, which uses the month as an index.
  if (!ValidDate(r.when)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // No kind at all means the short date, the same as DATE_SHORTDATE.
  r.picture = has_fmt ? std::u16string(U16View(fmt))
                      : (kinds == DATE_LONGDATE    ? r.locale->long_date
                         : kinds == DATE_YEARMONTH ? r.locale->year_month
                                                   : r.locale->short_date);
  return r;
}

// The time counterpart of PrepareDate, with the same order of checks. Here flags may accompany a
// caller's picture, since FormatTime applies them to whichever picture is used.
std::optional<DateTimeRequest> PrepareTime(LCID lcid, DWORD flags, const SYSTEMTIME* time, const char16_t* fmt,
                                           bool has_fmt, bool buf_ok, int cch) {
  DateTimeRequest r;
  if (cch < 0 || !buf_ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (flags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
  }
  r.locale = Resolve(lcid);
  if (!r.locale) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (time) {
    r.when = *time;
  } else {
    GetLocalTime(&r.when);
  }
  // Only the time fields are checked, so a caller may leave the date part zero.
  if (!ValidTime(r.when)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  r.picture = has_fmt ? std::u16string(U16View(fmt)) : std::u16string(r.locale->time_format);
  return r;
}

// Serves locale items and date and time calls alike, as both carry LOCALE_USE_CP_ACP in their flag
// argument.
UINT AnsiPageFor(const Locale& l, DWORD flags) { return (flags & LOCALE_USE_CP_ACP) ? GetACP() : l.acp; }

}  // namespace

// An LCID that does not resolve gets the page of the en-US row, as in LocaleOemCodePage below.
UINT LocaleAnsiCodePage(LCID lcid) {
  const Locale* l = Resolve(lcid);
  return l ? l->acp : 1252;
}

UINT LocaleOemCodePage(LCID lcid) {
  const Locale* l = Resolve(lcid);
  return l ? l->oemcp : 437;
}

}  // namespace plat

// User and system defaults come from the same machine setting, so the language and UI language
// functions built on them agree as well.
LCID GetUserDefaultLCID() { return plat::MachineLcid(); }
LCID GetSystemDefaultLCID() { return plat::MachineLcid(); }
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(GetSystemDefaultLCID()); }
LANGID GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }
LANGID GetSystemDefaultUILanguage() { return GetSystemDefaultLangID(); }

// Without an override the thread follows the machine's locale, including a later change of the
// setting.
LCID GetThreadLocale() { return plat::ThreadLocaleOverride().value_or(GetUserDefaultLCID()); }

BOOL SetThreadLocale(LCID Locale) {
  const plat::Locale* l = plat::Resolve(Locale);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The resolved row's LCID is kept, not the argument: 0x0007 is stored as 1031. A locale equal to
  // the default clears the override, so the thread goes on following the machine.
  plat::SetThreadLocaleOverride(l->lcid == GetUserDefaultLCID() ? std::nullopt : std::optional<LCID>(l->lcid));
  return TRUE;
}

// Asks for a row of its own and does not use Resolve's fallback: the neutral 0x0009 gives FALSE
// although other calls accept it as English. `dwFlags` has no effect.
BOOL IsValidLocale(LCID Locale, DWORD dwFlags) { return plat::FindExact(Locale & 0xFFFF) ? TRUE : FALSE; }

namespace {

// The checks common to GetLocaleInfoW and GetLocaleInfoA; nullopt means that the last error is
// already set.
std::optional<plat::Item> LocaleItem(LCID Locale, LCTYPE LCType, bool buf_ok, int cch) {
  if (cch < 0 || !buf_ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const plat::Locale* l = plat::Resolve(Locale);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // The modifiers share the value with the item's number and must go before LookupItem compares
  // it.
  auto item = plat::LookupItem(*l, LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER));
  if (!item) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Can only be tested after the lookup, as the item itself says whether it has a number. A known
  // text item thus gives a different error from an unknown one.
  if ((LCType & LOCALE_RETURN_NUMBER) && !item->numeric) {
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
  }
  return item;
}

}  // namespace

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  // A null buffer is accepted only together with size 0, the size query.
  const auto item = LocaleItem(Locale, LCType, lpLCData || cchData == 0, cchData);
  if (!item) return 0;
  if (LCType & LOCALE_RETURN_NUMBER) {
    // The number is written in binary into the text buffer, so its size is counted in WCHARs: 4 /
    // 2 = 2, with no terminator.
    constexpr int need = sizeof(DWORD) / sizeof(WCHAR);
    if (cchData == 0) return need;
    if (cchData < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD.
    std::memcpy(lpLCData, &item->number, sizeof(DWORD));
    return need;
  }
  return plat::PutW(item->text, lpLCData, cchData);
}

int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  const auto item = LocaleItem(Locale, LCType, lpLCData || cchData == 0, cchData);
  if (!item) return 0;
  if (LCType & LOCALE_RETURN_NUMBER) {
    // The same binary number counted in bytes, so 4 here.
    constexpr int need = sizeof(DWORD);
    if (cchData == 0) return need;
    if (cchData < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpLCData, &item->number, sizeof(DWORD));
    return need;
  }
  // Resolve can be dereferenced because LocaleItem has already refused an LCID without a locale.
  return plat::PutA(item->text, plat::AnsiPageFor(*plat::Resolve(Locale), LCType), lpLCData, cchData);
}

int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                   int cchDate) {
  const auto r =
      plat::PrepareDate(Locale, dwFlags, lpDate, lpFormat, lpFormat != nullptr, lpDateStr || cchDate == 0, cchDate);
  if (!r) return 0;
  // A size query formats the text as well, since its length depends on the names and numbers
  // written.
  return plat::PutW(plat::FormatDate(*r->locale, r->when, r->picture), lpDateStr, cchDate);
}

int GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr,
                   int cchDate) {
  const plat::Locale* l = plat::Resolve(Locale);
  // The page is needed to decode the picture before PrepareDate has checked the locale. For an
  // unknown LCID, GetACP serves only that decoding; PrepareDate then refuses the call.
  const UINT cp = l ? plat::AnsiPageFor(*l, dwFlags) : GetACP();
  // Empty both for a missing picture and for an empty one; the original pointer, passed on as
  // `has_fmt`, tells them apart. A missing one selects the locale's picture, an empty one formats
  // to an empty text and returns 1.
  const std::u16string fmt = lpFormat ? plat::DecodeCodePage(cp, lpFormat).value_or(u"") : u"";
  const auto r =
      plat::PrepareDate(Locale, dwFlags, lpDate, fmt.c_str(), lpFormat != nullptr, lpDateStr || cchDate == 0, cchDate);
  if (!r) return 0;
  return plat::PutA(plat::FormatDate(*r->locale, r->when, r->picture), cp, lpDateStr, cchDate);
}

int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                   int cchTime) {
  const auto r =
      plat::PrepareTime(Locale, dwFlags, lpTime, lpFormat, lpFormat != nullptr, lpTimeStr || cchTime == 0, cchTime);
  if (!r) return 0;
  // The flags are used twice: checked in PrepareTime, then applied to the picture by FormatTime.
  return plat::PutW(plat::FormatTime(*r->locale, r->when, r->picture, dwFlags), lpTimeStr, cchTime);
}

int GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr,
                   int cchTime) {
  const plat::Locale* l = plat::Resolve(Locale);
  // The same page decodes the caller's picture and encodes the result, so literal text in the
  // picture goes through one code page both ways.
  const UINT cp = l ? plat::AnsiPageFor(*l, dwFlags) : GetACP();
  const std::u16string fmt = lpFormat ? plat::DecodeCodePage(cp, lpFormat).value_or(u"") : u"";
  const auto r =
      plat::PrepareTime(Locale, dwFlags, lpTime, fmt.c_str(), lpFormat != nullptr, lpTimeStr || cchTime == 0, cchTime);
  if (!r) return 0;
  return plat::PutA(plat::FormatTime(*r->locale, r->when, r->picture, dwFlags), cp, lpTimeStr, cchTime);
}
