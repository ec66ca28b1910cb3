/*
 * Builds the device properties dialog from three caption and value rows chosen by two factories,
 * plus a comment box with the known flag and the Activity and OK buttons. CreateFound and
 * CreateStored differ only in the rows they pass. The private constructor lays the rows into a
 * grid and keeps each pair in lbText1..3 and lbValue1..3. EditDeviceProperties fills the flag and
 * the comment from a device, runs the dialog modally, and on OK writes both back and saves the
 * device.
 */
#include "gui/PropertiesWindow.h"

#include "core/Database.h"
#include "core/DeviceItem.h"
#include "gui/ActivityWindow.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

std::unique_ptr<TfmProperties> TfmProperties::CreateFound(QWidget* owner, const THWAddr& hwAddr,
                                                          const QString& ipText, const QString& macText,
                                                          const QString& vendorText)
{
    // Captions are plain C strings that SetCaption turns into window text in the constructor; the
    // values go in unchanged.
    const TRow rows[3] = {{"IP address", ipText}, {"MAC address", macText}, {"Vendor", vendorText}};
    // make_unique cannot reach the private constructor, so the pointer from new is wrapped at
    // once.
    return std::unique_ptr<TfmProperties>(new TfmProperties(owner, hwAddr, macText, vendorText, rows));
}

std::unique_ptr<TfmProperties> TfmProperties::CreateStored(QWidget* owner, const THWAddr& hwAddr,
                                                           const QString& macText, const QString& vendorText,
                                                           const QString& lastSeenText)
{
    const TRow rows[3] = {{"MAC address", macText}, {"Vendor", vendorText}, {"Last Seen", lastSeenText}};
    return std::unique_ptr<TfmProperties>(new TfmProperties(owner, hwAddr, macText, vendorText, rows));
}

TfmProperties::TfmProperties(QWidget* owner, const THWAddr& hwAddr, const QString& macText,
                             const QString& vendorText, const TRow (&rows)[3])
    : TfmBaseDialog(owner), MacText(macText), VendorText(vendorText), HWAddr(hwAddr)
{
    setObjectName(QStringLiteral("fmProperties"));
    SetCaption(this, QStringLiteral("Properties"));
    SetClientSize(400, 373);

    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(5);

    gbDevInfo = new QGroupBox(this);
    SetCaption(gbDevInfo, QStringLiteral("Device Information"));
    gbDevInfo->setFixedHeight(135);
    auto* facts = new QGridLayout(gbDevInfo);
    // These point at the member fields, so one loop can fill them in row order: row 0 goes to
    // lbText1 and lbValue1, row 2 to lbText3 and lbValue3.
    QLabel** texts[3] = {&lbText1, &lbText2, &lbText3};
    QLabel** values[3] = {&lbValue1, &lbValue2, &lbValue3};
    for (int i = 0; i < 3; ++i) {
        auto* text = new QLabel(gbDevInfo);
        SetCaption(text, QString::fromLatin1(rows[i].Caption));
        // Values are the device's data: shown as given, never translated.
        auto* value = new QLabel(rows[i].Value, gbDevInfo);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The values can be selected and copied, for instance a MAC address, but not edited.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addWidget(text, i, 0);
        facts->addWidget(value, i, 1);
        *texts[i] = text;
        *values[i] = value;
    }
    // Column 1 takes all the spare width, so the right-aligned values line up at the group box's
    // right edge.
    facts->setColumnStretch(1, 1);
    client->addWidget(gbDevInfo);

    gbComment = new QGroupBox(this);
    SetCaption(gbComment, QStringLiteral("Comment"));
    gbComment->setFixedHeight(160);
    auto* comment = new QVBoxLayout(gbComment);
    comment->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    mmComment = new QPlainTextEdit(gbComment);
    // Tab moves focus instead of inserting a tab character, which keeps the comment on one line as
    // well.
    mmComment->setTabChangesFocus(true);
    // Without this filter, eventFilter below would never see the editor's key presses before the
    // editor acts on them.
    mmComment->installEventFilter(this);
    cbKnownDevice = new QCheckBox(gbComment);
    SetCaption(cbKnownDevice, QStringLiteral("I know this computer or device"));
    comment->addWidget(mmComment, 1);
    comment->addWidget(cbKnownDevice);
    client->addWidget(gbComment);
    client->addStretch(1);

    auto* buttons = new QHBoxLayout;
    btActivity = new QPushButton(this);
    SetCaption(btActivity, QStringLiteral("Activity"));
    btActivity->setMinimumWidth(100);
    // Neither button is auto-default, so neither becomes the default button just by taking focus.
    btActivity->setAutoDefault(false);
    btOK = new QPushButton(this);
    SetCaption(btOK, QStringLiteral("OK"));
    btOK->setMinimumWidth(100);
    btOK->setAutoDefault(false);
    buttons->addWidget(btActivity);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    client->addLayout(buttons);

    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btActivity, &QPushButton::clicked, this, &TfmProperties::btActivityClick);
}

bool TfmProperties::eventFilter(QObject* watched, QEvent* event)
{
    // The comment is one paragraph: Enter inserts no line break.
    if (watched == mmComment && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return TfmBaseDialog::eventFilter(watched, event);
}

void TfmProperties::btActivityClick()
{
    // A new activity window opens on each click; show returns at once, so this dialog stays in
    // use.
    auto* window = new TfmActivity(this, HWAddr, MacText, VendorText);
    window->show();
}

bool EditDeviceProperties(TfmProperties& dialog, TDeviceItem& device)
{
    dialog.cbKnownDevice->setChecked(device.Known);
    dialog.mmComment->setPlainText(QString::fromStdString(device.Info));
    // Any close other than OK, including Escape and the close box, leaves the device and the
    // database untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    device.Known = dialog.cbKnownDevice->isChecked();
    device.Info = dialog.mmComment->toPlainText().toStdString();
    // The save comes only after both fields have been copied back, so the database gets the flag
    // and the comment together.
    Database().SaveDevice(device);
    return true;
}

}
