#pragma once
#include <QGroupBox>
#include <QList>

class QCheckBox;

namespace corvane {

// A captioned group of check boxes, one per line, addressed by item index.
class TCheckGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TCheckGroup(QWidget* parent = nullptr);

    // Adds a check box with an English caption (translated with its window).
    QCheckBox* AddItem(const QString& english);
    QCheckBox* Item(int index) const { return Items_.at(index); }
    int Count() const { return static_cast<int>(Items_.size()); }
    bool Checked(int index) const;
    void SetChecked(int index, bool value);

private:
    QList<QCheckBox*> Items_;
};

}
