#include "gui/CalendarLite.h"

#include "base/Clock.h"
#include "base/DateTime.h"

#include <QPainter>
#include <QTextCharFormat>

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
    if (back.isValid())
        pal.setColor(QPalette::Base, back);
    if (text.isValid()) {
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::WindowText, text);
    }
    setPalette(pal);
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
        QBrush text = dateTextFormat(date).foreground();
        if (text.style() == Qt::NoBrush)
            text = weekdayTextFormat(static_cast<Qt::DayOfWeek>(date.dayOfWeek())).foreground();
        painter->setPen(text.style() == Qt::NoBrush ? palette().color(QPalette::Text) : text.color());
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
