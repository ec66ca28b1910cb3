/*
 * Stacks check boxes in the group box's vertical layout as they are added, and keeps them in
 * Items_ in that order, so an index always names the same box for Checked and SetChecked.
 */
#include "gui/CheckGroup.h"

#include "gui/BaseDialog.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace corvane {

TCheckGroup::TCheckGroup(QWidget* parent) : QGroupBox(parent)
{
    new QVBoxLayout(this);
}

QCheckBox* TCheckGroup::AddItem(const QString& english)
{
    auto* item = new QCheckBox(this);
    item->setObjectName(objectName() + QStringLiteral("_item%1").arg(Items_.size()));
    TfmBaseDialog::SetCaption(item, english);
    layout()->addWidget(item);
    Items_.push_back(item);
    return item;
}

bool TCheckGroup::Checked(int index) const
{
    return Item(index)->isChecked();
}

void TCheckGroup::SetChecked(int index, bool value)
{
    Item(index)->setChecked(value);
}

}
