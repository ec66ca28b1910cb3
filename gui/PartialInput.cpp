/*
 * Builds the "Partial Match" dialog: a group box with the prefix and comment fields and their
 * labels, above OK and Cancel. OK goes through btOKClick, which accepts only when IsValidPrefix
 * passes and the comment is not blank; otherwise it shows a message and the dialog stays open.
 * Cancel rejects at once, without any check.
 */
#include "gui/PartialInput.h"

#include "gui/Translate.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

namespace corvane {

TfmPartialInput::TfmPartialInput(QWidget* owner) : TfmBaseDialog(owner)
{
    setObjectName(QStringLiteral("fmPartialInput"));
    SetCaption(this, QStringLiteral("Partial Match"));
    SetClientSize(348, 278);

    gbPartial = new QGroupBox(this);
    gbPartial->setObjectName(QStringLiteral("gbPartial"));
    lbPartial = new QLabel(gbPartial);
    lbPartial->setObjectName(QStringLiteral("lbPartial"));
    lbPartial->setWordWrap(true);
    SetCaption(lbPartial, QStringLiteral("Automatically approve devices whose MAC address starts with"));
    lePartial = new QLineEdit(gbPartial);
    lePartial->setObjectName(QStringLiteral("lePartial"));
    // Eight characters fit three octets with two separators, as in "00-1A-2B", or six bare digits.
    lePartial->setMaxLength(8);
    lbPartial->setBuddy(lePartial);
    lbComment = new QLabel(gbPartial);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    SetCaption(lbComment, QStringLiteral("Comment"));
    leComment = new QLineEdit(gbPartial);
    leComment->setObjectName(QStringLiteral("leComment"));
    lbComment->setBuddy(leComment);

    auto* group = new QVBoxLayout(gbPartial);
    group->addWidget(lbPartial);
    group->addWidget(lePartial);
    group->addSpacing(BorderWidth);
    group->addWidget(lbComment);
    group->addWidget(leComment);
    group->addStretch();

    bpButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bpButtons->setObjectName(QStringLiteral("bpButtons"));
    SetCaption(bpButtons->button(QDialogButtonBox::Ok), QStringLiteral("OK"));
    SetCaption(bpButtons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
    connect(bpButtons, &QDialogButtonBox::accepted, this, &TfmPartialInput::btOKClick);
    // Cancel skips validation entirely, so an empty or malformed prefix can still be dismissed.
    connect(bpButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(BorderWidth);
    client->addWidget(gbPartial, 1);
    client->addWidget(bpButtons);
}

bool TfmPartialInput::IsValidPrefix(const QString& prefix)
{
    // Strictly hexadecimal: a stray letter must not quietly approve the block
    // of another maker.
    const QString text = prefix + QStringLiteral("000000");
    int digits = 0;
    bool nonZero = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(':'))
            continue;
        // Characters outside ASCII are passed to isxdigit as 0, which is not a hex digit, so they
        // are refused rather than passed as a value isxdigit cannot take.
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 0))
            return false;
        ++digits;
        // The six padding zeros never set this, so "00-00-00" is refused.
        nonZero = nonZero || c != QLatin1Char('0');
    }
    return digits == 12 && nonZero;
}

void TfmPartialInput::btOKClick()
{
    // The comment is trimmed first, so a comment of spaces alone counts as blank.
    if (IsValidPrefix(lePartial->text()) && !leComment->text().trimmed().isEmpty()) {
        accept();
        return;
    }
    ShowInformation(this, L("Three octets of a MAC address and a comment are required"));
}

}
