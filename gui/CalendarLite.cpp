#include "gui/CalendarLite.h"

#include "base/Clock.h"
#include "base/DateTime.h"

#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace corvane {

TCalendarLite::TCalendarLite(QWidget* parent) : QCalendarWidget(parent)
{
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(150, 150);
    setSelectedDate(TodayDate());
}

QDate TCalendarLite::TodayDate()
{
    const TDateTimeParts today = DecodeDateTime(Today());
    return QDate(today.Year, today.Month, today.Day);
}

unsigned TCalendarLite::CellState(QDate date) const
{
    unsigned state = 0;
    if (date == selectedDate())
        state |= csSelected;
    if (date == TodayDate())
        state |= csToday;
    if (date.month() != monthShown() || date.year() != yearShown())
        state |= csOtherMonth;
    return state;
}

void TCalendarLite::SetColors(const QColor& back, const QColor& text)
{
    QPalette pal = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (back.isValid())
            pal.setColor(group, QPalette::Base, back);
        if (text.isValid()) {
            pal.setColor(group, QPalette::Text, text);
            pal.setColor(group, QPalette::WindowText, text);
        }
    }
    // The days of the neighbouring months are drawn in the disabled text
    // colour: half-way between the two, so they stay greyed on any background.
    const QColor base = pal.color(QPalette::Active, QPalette::Base);
    const QColor fore = pal.color(QPalette::Active, QPalette::Text);
    const QColor grey((base.red() + fore.red()) / 2, (base.green() + fore.green()) / 2,
                      (base.blue() + fore.blue()) / 2);
    pal.setColor(QPalette::Disabled, QPalette::Text, grey);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    setPalette(pal);
}

double TCalendarLite::Contrast(const QColor& a, const QColor& b)
{
    // The contrast ratio of two colours by their relative luminance (1 to 21).
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TCalendarLite::DayTextColor(QDate date, const QColor& fill) const
{
    QBrush text = dateTextFormat(date).foreground();
    if (text.style() == Qt::NoBrush)
        text = weekdayTextFormat(static_cast<Qt::DayOfWeek>(date.dayOfWeek())).foreground();
    const QColor own = text.style() == Qt::NoBrush ? palette().color(QPalette::Text) : text.color();
    if (Contrast(own, fill) >= MinDayContrast)
        return own;
    // Light numbers on a light fill (dark mode): the palette's colour that
    // stands out more from the fill, which is its dark one there.
    const QColor base = palette().color(QPalette::Base);
    const QColor fore = palette().color(QPalette::Text);
    return Contrast(base, fill) > Contrast(fore, fill) ? base : fore;
}

void TCalendarLite::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const unsigned state = CellState(date);
    QColor brush;
    if (OnDrawCell)
        OnDrawCell(date, state, brush);
    if (brush.isValid()) {
        // The widget's own cell drawing takes its background from the palette;
        // a coloured cell is drawn here, its day number in the day's text colour.
        painter->save();
        painter->fillRect(rect, brush);
        painter->setPen(DayTextColor(date, brush));
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    } else {
        QCalendarWidget::paintCell(painter, rect, date);
    }
    if (state & csToday) {
        painter->save();
        painter->setPen(QPen(QColor(Qt::gray), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

}
