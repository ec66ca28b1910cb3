#pragma once
#include <QCalendarWidget>
#include <QColor>
#include <QDate>

#include <functional>

namespace corvane {

// The month calendar of the activity window. Today comes from the program's
// clock (so it follows a test's fixed clock) and is framed in grey; the
// owner may give any plain day cell a background colour of its own.
class TCalendarLite : public QCalendarWidget {
    Q_OBJECT
public:
    // A cell's state: empty for a plain day of the month shown.
    enum TCellState : unsigned {
        csSelected = 0x01,
        csToday = 0x02,
        csOtherMonth = 0x04, // a day of the previous or next month in the grid
    };

    explicit TCalendarLite(QWidget* parent = nullptr);

    // Runs for every cell about to be drawn; setting Brush to a valid colour
    // fills the cell with it, the day number drawn over it as usual.
    std::function<void(QDate date, unsigned state, QColor& brush)> OnDrawCell;

    static QDate TodayDate();
    unsigned CellState(QDate date) const;
    // The calendar's background and day colours (invalid: the palette's);
    // the days of the neighbouring months stay greyed.
    void SetColors(const QColor& back, const QColor& text);
    // The colour of a day number on a coloured cell: the day's own colour
    // unless it is too faint on the fill.
    QColor DayTextColor(QDate date, const QColor& fill) const;
    // The contrast ratio of two colours (1: none, 21: black on white).
    static double Contrast(const QColor& a, const QColor& b);
    // Below this, the day's own colour gives way (the weekend's red on the
    // sky blue of an active day stays just above it).
    static constexpr double MinDayContrast = 2.0;

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
};

}
