/*
 * Lets the user pick a date range by week, month, quarter, year or single days, one tab page each,
 * and turns the visible page into two dates. The range is half open: FromDt is its first day and
 * ToDt the day after its last. Initialize comes first, since it sets the settings, the date format
 * and the year limits the other methods use. CheckControls then reports bad input with a message,
 * and GetValues computes the dates, throwing for values it cannot encode, and can save all pages
 * as one text line. The tab index ties the pages, their kind codes and the switches together.
 */
#include "qvu/ui/QvuFraDateRange.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/settings/QvuAbstract.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Kind codes of the pages, in page order.
const char *const KindCodes[] = {"WEK", "MON", "QRT", "YER", "DTI"};

// One source serves every frame in the program; null means the system date.
TFraDateRange::TTodaySource TodaySource = nullptr;

TQxcIntEdit *NewNumberEdit(QWidget *parent, const char *name)
{
    auto *edit = new TQxcIntEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetEmptyOnZero(true);
    edit->SetNegativeAllowed(false);
    edit->setMaxLength(8);
    edit->setFixedWidth(56);
    return edit;
}

QPushButton *NewButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // Inside a QDialog a push button is an auto-default button unless told otherwise, and Enter in
    // an edit could then press it and overwrite what was typed.
    button->setAutoDefault(false);
    return button;
}

TQxcDateTimePicker *NewDatePicker(QWidget *parent, const char *name)
{
    auto *picker = new TQxcDateTimePicker(parent);
    picker->setObjectName(QLatin1String(name));
    picker->SetKind(dtkDate);
    picker->SetShowCheckbox(false);
    return picker;
}

// Turns a date that cannot be encoded into an exception, so callers need no error path of their
// own. Month 13 of 2024 gives "2024-13-1 is not a valid date".
TDateTime MakeDate(int Year, int Month, int Day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(Year, Month, Day, result))
        throw EDateRangeError(QStringLiteral("%1-%2-%3 is not a valid date").arg(Year).arg(Month).arg(Day));
    return result;
}

// The first day after the last day of Month in Year.
TDateTime DayAfterMonth(int Month, int Year)
{
    // Adding a day to the last of the month carries over month and year ends: 2/2024 gives 29
    // February + 1 = 1 March 2024, and 12/2024 gives 1 January 2025. The lower bound of 1 keeps a
    // day count of 0 from becoming the day passed on, so MakeDate judges the month and year.
    return MakeDate(Year, Month, qMax(1, DaysOfMonth(Month, Year))) + 1;
}

TDateTime WeekMonday(int Week, int Year)
{
    // Only the year is tested here; the 1 to 53 range of the week is enforced by CheckControls.
    // The Monday may lie in the previous calendar year: week 1 of 2025 starts on 30 December 2024.
    if (Year < 1 || Year > 9999)
        throw EDateRangeError(QStringLiteral("Week %1 of %2 is not a valid week").arg(Week).arg(Year));
    return ISOWeekToDateTime(Year, Week, 1);
}

} // namespace

void TFraDateRange::SetTodaySource(TTodaySource Source)
{
    TodaySource = Source;
}

TDateTime TFraDateRange::TodayDate()
{
    // DateOf drops the time of day, so a source may return a full timestamp and the comparisons
    // and day sums still work on whole days.
    return DateOf(TodaySource ? TodaySource() : Today());
}

TFraDateRange::TFraDateRange(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FraDateRange"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PgcDateRange = new QTabWidget(this);
    PgcDateRange->setObjectName(QStringLiteral("PgcDateRange"));
    outer->addWidget(PgcDateRange);

    // One page: a header row naming the columns, then a "from" and a "to" row, each with its
    // edits and its current-period button.
    const auto addPage = [this](const char *name, QList<QLabel *> *headers, bool hasYearColumn) {
        auto *page = new QWidget(PgcDateRange);
        page->setObjectName(QLatin1String(name));
        auto *grid = new QGridLayout(page);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setHorizontalSpacing(6);
        // A null list leaves out the whole header row, the year label included, whatever
        // hasYearColumn says.
        if (headers) {
            auto *h = new QLabel(page);
            headers->append(h);
            grid->addWidget(h, 0, 1);
            if (hasYearColumn) {
                auto *y = new QLabel(page);
                FYearLabels.append(y);
                grid->addWidget(y, 0, 2);
            }
        }
        auto *from = new QLabel(page);
        auto *to = new QLabel(page);
        FFromLabels.append(from);
        FToLabels.append(to);
        grid->addWidget(from, 1, 0);
        grid->addWidget(to, 2, 0);
        // Column 4 and row 3 stay empty and take up the spare room, which keeps the controls
        // together at the top left.
        grid->setColumnStretch(4, 1);
        grid->setRowStretch(3, 1);
        PgcDateRange->addTab(page, QString());
        return page;
    };
    const auto place = [](QWidget *page, int row, QWidget *a, QWidget *b, QWidget *button) {
        // The cast holds because addPage gives each page a QGridLayout.
        auto *grid = static_cast<QGridLayout *>(page->layout());
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        grid->addWidget(button, row, 3);
    };

    // A page of periods: a number and its year per side (Stem: "Week", "Month", "Quarter").
    const auto periodPage = [&](const char *name, QList<QLabel *> *headers, const QString &stem, TQxcIntEdit *&from,
                                TQxcIntEdit *&fromYear, TQxcIntEdit *&to, TQxcIntEdit *&toYear, QPushButton *&btnFrom,
                                QPushButton *&btnTo) {
        QWidget *page = addPage(name, headers, true);
        // The Latin-1 bytes are a temporary that lives until the end of this call; that is enough,
        // as setObjectName stores its own copy.
        const auto edit = [page](const QString &n) { return NewNumberEdit(page, n.toLatin1().constData()); };
        const auto button = [page](const QString &n) { return NewButton(page, n.toLatin1().constData()); };
        from = edit("EdtFrom" + stem);
        fromYear = edit("EdtFrom" + stem + "Year");
        to = edit("EdtTo" + stem);
        toYear = edit("EdtTo" + stem + "Year");
        btnFrom = button("BtnThis" + stem + "From");
        btnTo = button("BtnThis" + stem + "To");
        place(page, 1, from, fromYear, btnFrom);
        place(page, 2, to, toYear, btnTo);
        return page;
    };
    // The order in which the pages are added fixes their tab indexes. The pg constants, KindCodes
    // and the page array in UpdateTexts follow the same order, so a page moved here must be moved
    // there too.
    TshWeek = periodPage("TshWeek", &FWeekLabels, QStringLiteral("Week"), EdtFromWeek, EdtFromWeekYear, EdtToWeek,
                         EdtToWeekYear, BtnThisWeekFrom, BtnThisWeekTo);
    TshMonth = periodPage("TshMonth", nullptr, QStringLiteral("Month"), EdtFromMonth, EdtFromMonthYear, EdtToMonth,
                          EdtToMonthYear, BtnThisMonthFrom, BtnThisMonthTo);
    TshQuarter = periodPage("TshQuarter", &FQuarterLabels, QStringLiteral("Quarter"), EdtFromQuarter,
                            EdtFromQuarterYear, EdtToQuarter, EdtToQuarterYear, BtnThisQuarterFrom, BtnThisQuarterTo);

    // This page has a single number column, so the year label itself serves as its header in
    // column 1 and joins the labels UpdateTexts translates.
    TshJahr = addPage("TshJahr", &FYearLabels, false);
    EdtFromYear = NewNumberEdit(TshJahr, "EdtFromYear");
    EdtToYear = NewNumberEdit(TshJahr, "EdtToYear");
    BtnThisYearFrom = NewButton(TshJahr, "BtnThisYearFrom");
    BtnThisYearTo = NewButton(TshJahr, "BtnThisYearTo");
    place(TshJahr, 1, EdtFromYear, nullptr, BtnThisYearFrom);
    place(TshJahr, 2, EdtToYear, nullptr, BtnThisYearTo);

    TshRange = addPage("TshRange", nullptr, false);
    DtpFromDate = NewDatePicker(TshRange, "DtpFromDate");
    DtpToDate = NewDatePicker(TshRange, "DtpToDate");
    BtnThisDayFrom = NewButton(TshRange, "BtnThisDayFrom");
    BtnThisDayTo = NewButton(TshRange, "BtnThisDayTo");
    place(TshRange, 1, DtpFromDate, nullptr, BtnThisDayFrom);
    place(TshRange, 2, DtpToDate, nullptr, BtnThisDayTo);

    const std::pair<QPushButton *, void (TFraDateRange::*)()> clicks[] = {
        {BtnThisWeekFrom, &TFraDateRange::BtnThisWeekFromClick},
        {BtnThisWeekTo, &TFraDateRange::BtnThisWeekToClick},
        {BtnThisMonthFrom, &TFraDateRange::BtnThisMonthFromClick},
        {BtnThisMonthTo, &TFraDateRange::BtnThisMonthToClick},
        {BtnThisQuarterFrom, &TFraDateRange::BtnThisQuarterFromClick},
        {BtnThisQuarterTo, &TFraDateRange::BtnThisQuarterToClick},
        {BtnThisYearFrom, &TFraDateRange::BtnThisYearFromClick},
        {BtnThisYearTo, &TFraDateRange::BtnThisYearToClick},
        {BtnThisDayFrom, &TFraDateRange::BtnThisDayFromClick},
        {BtnThisDayTo, &TFraDateRange::BtnThisDayToClick},
    };
    for (const auto &click : clicks)
        connect(click.first, &QPushButton::clicked, this, click.second);

    // The table comes after the widgets because UpdateTexts writes to all of them. The direct call
    // below fills the tabs, which were added without captions; later language changes arrive
    // through the signal.
    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FraDateRange.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraDateRange::UpdateTexts);
    UpdateTexts();
}

void TFraDateRange::UpdateTexts()
{
    const auto text = [this](const char *id) { return siLang->GetTextOrDefault(QLatin1String(id)); };
    const QWidget *pages[] = {TshWeek, TshMonth, TshQuarter, TshJahr, TshRange};
    // The caption id is built from the object name, TshWeek giving "Caption_TshWeek", so renaming
    // a page also changes the text it looks up.
    for (int i = 0; i < 5; ++i)
        PgcDateRange->setTabText(i, text(("Caption_" + pages[i]->objectName().toLatin1()).constData()));
    for (QLabel *l : FFromLabels)
        l->setText(text("LblFrom"));
    for (QLabel *l : FToLabels)
        l->setText(text("LblTo"));
    for (QLabel *l : FWeekLabels)
        l->setText(text("LblWk"));
    for (QLabel *l : FQuarterLabels)
        l->setText(text("LblQ"));
    for (QLabel *l : FYearLabels)
        l->setText(text("LblYear"));
}

void TFraDateRange::Initialize(TSettings *Settings, const QString &Entry)
{
    siLang->SetLangDispatcher(DmLangQvu()->LangDisp());
    FSettings = Settings ? Settings : AppRegSettings();
    // Without an entry name the key is "Forms", a carriage return and the control path of this
    // frame, so frames with different paths keep separate settings.
    FEntry = Entry.isEmpty() ? QStringLiteral("Forms") + QChar(u'\r') + ControlPath(this) : Entry;
    const QString stored = FSettings ? FSettings->RdString(FEntry) : QString();

    const TDateTime today = TodayDate();
    if (!stored.isEmpty()) {
        ApplySettingsText(stored);
    } else {
        PgcDateRange->setCurrentIndex(pgWeek);
        EdtFromWeek->SetAsInteger(1);
        EdtFromWeekYear->SetAsInteger(2000);
        EdtFromMonth->SetAsInteger(1);
        EdtFromMonthYear->SetAsInteger(2000);
        EdtFromQuarter->SetAsInteger(1);
        EdtFromQuarterYear->SetAsInteger(2000);
        EdtFromYear->SetAsInteger(2000);
        // With nothing stored, each period page runs from the first period of 2000 to the current
        // one. The button handlers are called directly and work on pages that are not visible.
        BtnThisWeekToClick();
        BtnThisMonthToClick();
        BtnThisQuarterToClick();
        BtnThisYearToClick();
        DtpFromDate->SetDateTimeZ(EncodeDate(2000, 1, 1));
    }
    // Runs for stored and default values alike, because the settings text has no field for this
    // date. The range page thus opens with tomorrow as its last day.
    DtpToDate->SetDateTimeZ(today + 1);

    FDateFormat = DefaultFormatSettings().ShortDateFormat;
    // Both limits are inclusive and are used by CheckYears, for the check as well as for the
    // message.
    FMinYear = 1980;
    FMaxYear = 2099;
}

void TFraDateRange::ApplySettingsText(const QString &Text)
{
    const QString sep = QStringLiteral("|");
    const QString code = GetField(Text, sep, 1).trimmed();
    int page = pgWeek; // an unknown code opens the week page
    for (int i = 0; i < 5; ++i)
        if (code.compare(QLatin1String(KindCodes[i]), Qt::CaseInsensitive) == 0)
            page = i;
    PgcDateRange->setCurrentIndex(page);

    TQxcIntEdit *const edits[] = {EdtFromWeek,    EdtFromWeekYear,    EdtToWeek,    EdtToWeekYear,
                                  EdtFromMonth,   EdtFromMonthYear,   EdtToMonth,   EdtToMonthYear,
                                  EdtFromQuarter, EdtFromQuarterYear, EdtToQuarter, EdtToQuarterYear};
    // Fields count from 1 and the first is the kind code, so edit i reads field i + 2 and the
    // twelve edits cover fields 2 to 13. EdtFromMonth, at i = 4, reads field 6. A missing number
    // becomes 0. SettingsText must write the same order.
    for (int i = 0; i < 12; ++i)
        edits[i]->SetAsInteger(GetFieldInt(Text, sep, i + 2, 0));
    DtpFromDate->SetDateTimeZ(StrToDateTimeByMask(QStringLiteral("YYYY-MM-DD"), GetField(Text, sep, 14)));
    EdtFromYear->SetAsInteger(GetFieldInt(Text, sep, 15, 0));
    EdtToYear->SetAsInteger(GetFieldInt(Text, sep, 16, 0));
}

QString TFraDateRange::SettingsText() const
{
    QStringList fields;
    // QTabWidget reports -1 when it has no current page; the bounds keep the index inside the
    // array.
    fields << QLatin1String(KindCodes[qBound(0, PgcDateRange->currentIndex(), 4)]);
    for (const TQxcIntEdit *e : {EdtFromWeek, EdtFromWeekYear, EdtToWeek, EdtToWeekYear, EdtFromMonth,
                                 EdtFromMonthYear, EdtToMonth, EdtToMonthYear, EdtFromQuarter,
                                 EdtFromQuarterYear, EdtToQuarter, EdtToQuarterYear})
        fields << QString::number(e->AsInteger());
    // A fixed format, independent of FDateFormat, because ApplySettingsText reads it back with the
    // matching mask.
    fields << DateTimeToQDate(DtpFromDate->DateTimeZ()).toString(QStringLiteral("yyyy-MM-dd"));
    fields << QString::number(EdtFromYear->AsInteger()) << QString::number(EdtToYear->AsInteger());
    return fields.join(QLatin1Char('|'));
}

void TFraDateRange::GetValues(TDateTime &FromDt, TDateTime &ToDt, QString *FromDtStr, QString *ToDtStr,
                              bool SaveSettings)
{
    // Cleared up front and filled only at the end, so if an invalid date throws in between, the
    // caller holds empty texts rather than old ones. FromDt may already be set by then.
    if (FromDtStr)
        FromDtStr->clear();
    if (ToDtStr)
        ToDtStr->clear();
    QString fromText, toText;
    switch (PgcDateRange->currentIndex()) {
    case pgWeek: {
        const int fw = EdtFromWeek->AsInteger(), fy = EdtFromWeekYear->AsInteger();
        const int tw = EdtToWeek->AsInteger(), ty = EdtToWeekYear->AsInteger();
        FromDt = WeekMonday(fw, fy);
        // Seven days after the Monday of the last week is the first day outside the range. Week
        // 1/2025 on both sides gives 30 December 2024 to 6 January 2025.
        ToDt = WeekMonday(tw, ty) + 7;
        const QString kw = siLang->GetTextOrDefault(QStringLiteral("IDS_KW"));
        fromText = QStringLiteral("%1 %2/%3").arg(kw).arg(fw).arg(fy);
        toText = QStringLiteral("%1 %2/%3").arg(kw).arg(tw).arg(ty);
        break;
    }
    case pgMonth: {
        const int fm = EdtFromMonth->AsInteger(), fy = EdtFromMonthYear->AsInteger();
        const int tm = EdtToMonth->AsInteger(), ty = EdtToMonthYear->AsInteger();
        FromDt = MakeDate(fy, fm, 1);
        ToDt = DayAfterMonth(tm, ty);
        const QStringList &names = DefaultFormatSettings().LongMonthNames;
        // The name list counts from 0, hence the - 1. Invalid months have already thrown above.
        fromText = names.value(fm - 1) + QLatin1Char(' ') + QString::number(fy);
        toText = names.value(tm - 1) + QLatin1Char(' ') + QString::number(ty);
        break;
    }
    case pgQuarter: {
        const int fq = EdtFromQuarter->AsInteger(), fy = EdtFromQuarterYear->AsInteger();
        const int tq = EdtToQuarter->AsInteger(), ty = EdtToQuarterYear->AsInteger();
        // Quarter q covers months 3q - 2 to 3q. From Q2 to Q3 of 2024 this gives month 4 and month
        // 9, so the range is 1 April to 1 October 2024.
        FromDt = MakeDate(fy, 3 * fq - 2, 1);
        ToDt = DayAfterMonth(3 * tq, ty);
        fromText = QStringLiteral("Q%1/%2").arg(fq).arg(fy);
        toText = QStringLiteral("Q%1/%2").arg(tq).arg(ty);
        break;
    }
    case pgYear: {
        const int fy = EdtFromYear->AsInteger(), ty = EdtToYear->AsInteger();
        FromDt = MakeDate(fy, 1, 1);
        ToDt = MakeDate(ty, 12, 31) + 1;
        fromText = QString::number(fy);
        toText = QString::number(ty);
        break;
    }
    default: {
        FromDt = DtpFromDate->DateTimeZ();
        // The picked day belongs to the range, so the end moves one day on; the text below takes
        // that day off again to show what was picked.
        ToDt = DtpToDate->DateTimeZ() + 1;
        fromText = FormatDateTime(FDateFormat, FromDt);
        toText = FormatDateTime(FDateFormat, ToDt - 1);
        break;
    }
    }
    if (FromDtStr)
        *FromDtStr = fromText;
    if (ToDtStr)
        *ToDtStr = toText;
    // Reached only when both dates could be computed, so input that throws is not stored. Before
    // Initialize there are no settings and nothing is written.
    if (SaveSettings && FSettings)
        FSettings->WrString(FEntry, SettingsText());
}

// Returns false in every case, so a check can show its message, move the focus to the control
// concerned and fail in one return statement.
bool TFraDateRange::Refuse(const QString &Id, QWidget *Control, const QStringList &Values)
{
    QString text2 = siLang->GetTextOrDefault(Id);
    if (!Values.isEmpty())
        text2 = FillPlaceholders(text2, Values);
    MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), text2, QString(), MB_ICONWARNING, ParentForm(this));
    FocusControlOnPage(Control);
    return false;
}

bool TFraDateRange::CheckRange(TQxcIntEdit *Edit, int Min, int Max, const QString &Id, const QStringList &Values)
{
    const int v = Edit->AsInteger();
    return v >= Min && v <= Max ? true : Refuse(Id, Edit, Values);
}

bool TFraDateRange::CheckYears(TQxcIntEdit *From, TQxcIntEdit *To)
{
    const QStringList bounds{QString::number(FMinYear), QString::number(FMaxYear)};
    // The && stops at the first refusal, so the user gets one message at a time. With the limits
    // from Initialize, 1979 and 2100 are refused.
    return CheckRange(From, FMinYear, FMaxYear, QStringLiteral("IDS_1"), bounds)
        && CheckRange(To, FMinYear, FMaxYear, QStringLiteral("IDS_1"), bounds);
}

// Checks the visible page only. Each number is tested for its range before the two sides are
// compared, and equal sides pass as a range of one period.
bool TFraDateRange::CheckControls()
{
    switch (PgcDateRange->currentIndex()) {
    case pgWeek:
        if (!CheckRange(EdtFromWeek, 1, 53, QStringLiteral("IDS_2")) || !CheckRange(EdtToWeek, 1, 53, QStringLiteral("IDS_2"))
            || !CheckYears(EdtFromWeekYear, EdtToWeekYear))
            return false;
        // The order is judged on week and year together: from 52/2024 to 1/2025 is valid although
        // 1 is less than 52.
        if (WeekIndex(EdtToWeek->AsInteger(), EdtToWeekYear->AsInteger())
            < WeekIndex(EdtFromWeek->AsInteger(), EdtFromWeekYear->AsInteger()))
            return Refuse(QStringLiteral("IDS_4"), EdtFromWeek);
        return true;
    case pgMonth:
        if (!CheckRange(EdtFromMonth, 1, 12, QStringLiteral("IDS_5")) || !CheckRange(EdtToMonth, 1, 12, QStringLiteral("IDS_5"))
            || !CheckYears(EdtFromMonthYear, EdtToMonthYear))
            return false;
        if (MonthIndex(EdtToMonth->AsInteger(), EdtToMonthYear->AsInteger())
            < MonthIndex(EdtFromMonth->AsInteger(), EdtFromMonthYear->AsInteger()))
            return Refuse(QStringLiteral("IDS_7"), EdtFromMonth);
        return true;
    case pgQuarter:
        if (!CheckRange(EdtFromQuarter, 1, 4, QStringLiteral("IDS_8")) || !CheckRange(EdtToQuarter, 1, 4, QStringLiteral("IDS_8"))
            || !CheckYears(EdtFromQuarterYear, EdtToQuarterYear))
            return false;
        // Each quarter is represented by its first month, which lets MonthIndex compare across
        // years: Q4/2024 becomes 10/2024 and Q1/2025 becomes 1/2025.
        if (MonthIndex(3 * EdtToQuarter->AsInteger() - 2, EdtToQuarterYear->AsInteger())
            < MonthIndex(3 * EdtFromQuarter->AsInteger() - 2, EdtFromQuarterYear->AsInteger()))
            return Refuse(QStringLiteral("IDS_10"), EdtFromQuarter);
        return true;
    case pgYear:
        if (!CheckYears(EdtFromYear, EdtToYear))
            return false;
        if (EdtToYear->AsInteger() < EdtFromYear->AsInteger())
            return Refuse(QStringLiteral("IDS_11"), EdtFromYear);
        return true;
    default:
        // The same day on both sides is accepted and yields one full day, since GetValues adds a
        // day to the end.
        if (DtpFromDate->DateTimeZ() > DtpToDate->DateTimeZ())
            return Refuse(QStringLiteral("IDS_13"), DtpFromDate);
        return true;
    }
}

// The leading :: is needed: without it the call would find this method, which takes no argument,
// and not compile.
void TFraDateRange::FocusFirstControl()
{
    ::FocusFirstControl(PgcDateRange->currentWidget());
}

void TFraDateRange::FillCurrent(int Page, bool From)
{
    const TDateTime today = TodayDate();
    int y, m, d;
    DecodeDate(today, y, m, d);
    int period = 0;
    TQxcIntEdit *periodEdit = nullptr;
    TQxcIntEdit *yearEdit = nullptr;
    switch (Page) {
    case pgWeek:
        // The call also replaces y. On 30 December 2024 the calendar year is 2024 but the ISO week
        // is 1 of 2025; keeping 2024 would name a week almost a year earlier.
        period = ISOWeekNumber(today, y); // the year the week belongs to
        periodEdit = From ? EdtFromWeek : EdtToWeek;
        yearEdit = From ? EdtFromWeekYear : EdtToWeekYear;
        break;
    case pgMonth:
        period = m;
        periodEdit = From ? EdtFromMonth : EdtToMonth;
        yearEdit = From ? EdtFromMonthYear : EdtToMonthYear;
        break;
    case pgQuarter:
        // Integer division groups the months by three: May gives 4 / 3 + 1 = 2, December 11 / 3 +
        // 1 = 4.
        period = (m - 1) / 3 + 1;
        periodEdit = From ? EdtFromQuarter : EdtToQuarter;
        yearEdit = From ? EdtFromQuarterYear : EdtToQuarterYear;
        break;
    case pgYear:
        yearEdit = From ? EdtFromYear : EdtToYear;
        break;
    default:
        (From ? DtpFromDate : DtpToDate)->SetDateTimeZ(today);
        // yearEdit is still null for this page, so control must not reach its use below.
        return;
    }
    // The year page has no period edit and leaves this pointer null.
    if (periodEdit)
        periodEdit->SetAsInteger(period);
    yearEdit->SetAsInteger(y);
}

// Each handler names its page itself instead of asking for the current tab, which is what lets
// Initialize call the "to" handlers for hidden pages.
void TFraDateRange::BtnThisWeekFromClick() { FillCurrent(pgWeek, true); }
void TFraDateRange::BtnThisWeekToClick() { FillCurrent(pgWeek, false); }
void TFraDateRange::BtnThisMonthFromClick() { FillCurrent(pgMonth, true); }
void TFraDateRange::BtnThisMonthToClick() { FillCurrent(pgMonth, false); }
void TFraDateRange::BtnThisQuarterFromClick() { FillCurrent(pgQuarter, true); }
void TFraDateRange::BtnThisQuarterToClick() { FillCurrent(pgQuarter, false); }
void TFraDateRange::BtnThisYearFromClick() { FillCurrent(pgYear, true); }
void TFraDateRange::BtnThisYearToClick() { FillCurrent(pgYear, false); }
void TFraDateRange::BtnThisDayFromClick() { FillCurrent(pgRange, true); }
void TFraDateRange::BtnThisDayToClick() { FillCurrent(pgRange, false); }
