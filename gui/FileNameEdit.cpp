/*
 * Lays out a line edit and a browse button in one row, with focus passed to the edit. The button's
 * file dialog replaces the edit's text with the chosen file.
 */
#include "gui/FileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace corvane {

TFileNameEdit::TFileNameEdit(QWidget* parent) : QWidget(parent), Edit_(new QLineEdit(this)), Browse_(new QToolButton(this))
{
    Browse_->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Edit_, 1);
    row->addWidget(Browse_);
    setFocusProxy(Edit_);
    connect(Browse_, &QToolButton::clicked, this, &TFileNameEdit::Browse);
}

QString TFileNameEdit::FileName() const
{
    return Edit_->text();
}

void TFileNameEdit::SetFileName(const QString& name)
{
    Edit_->setText(name);
}

void TFileNameEdit::Browse()
{
    const QString current = FileName();
    // An empty name opens the dialog in its default folder; otherwise the dialog starts in the
    // current name's folder, e.g. /home/a/x.wav starts in /home/a.
    const QString start = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    // getOpenFileName returns only files that exist.
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), start, Filter_);
    // A cancelled dialog returns an empty string, which leaves the text as it was.
    if (!chosen.isEmpty())
        SetFileName(chosen);
}

}
