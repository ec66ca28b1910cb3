// The main window's own commands (manual, web page, MAC format, dark mode),
// their enabling rules, and the translation of the other windows as they show.
#include "gui/MainWindow.h"

#include "net/Formatter.h"
#include "gui/BaseDialog.h"
#include "gui/ErrorBox.h"
#include "gui/NotifyPopup.h"
#include "gui/Translate.h"
#include "gui/FoundDeviceItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace corvane {

namespace {

constexpr const char* ProductName = "Corvane";

// One control's own texts; what the user typed into an edit is data and stays.
void TranslateControl(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(L(action->text()));
        action->setToolTip(L(action->toolTip()));
    } else if (auto* tree = qobject_cast<TLazVirtualStringTree*>(object)) {
        tree->Translate();
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(L(button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(L(group->title()));
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        if (!label->text().isEmpty())
            label->setText(L(label->text()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        edit->setPlaceholderText(L(edit->placeholderText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable()) {
        const int selected = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, L(combo->itemText(i)));
        combo->setCurrentIndex(selected);
    }
}

// Windows whose texts are the program's own: not menus, tool tips or pop-ups
// (their texts are the main window's actions), not the dialogs that
// translate themselves on every visibility change.
bool TranslatedWhenShown(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !qobject_cast<const TfmBaseDialog*>(window) &&
           !qobject_cast<const QMenu*>(window);
}

} // namespace

void TfmCVNMain::ConnectCommands()
{
    connect(acHelp, &QAction::triggered, this, [this] { Guarded(this, [this] { acHelpExecute(); }); });
    connect(acWebPage, &QAction::triggered, this, [this] { Guarded(this, [this] { acWebPageExecute(); }); });
    connect(acMACDelimNone, &QAction::triggered, this, [this] { acMACDelimNoneExecute(); });
    connect(acMACDelimDash, &QAction::triggered, this, [this] { acMACDelimDashExecute(); });
    connect(acMACDelimColon, &QAction::triggered, this, [this] { acMACDelimColonExecute(); });
    connect(acDarkMode, &QAction::triggered, this, [this] { Guarded(this, [this] { acDarkModeExecute(); }); });
    // A new selection changes what the selection's commands may do at once,
    // before a shortcut or the toolbar acts on it.
    connect(stMainView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfmCVNMain::UpdateActions);
    qApp->installEventFilter(this);
}

// ---- enabling rules ------------------------------------------------------------

void TfmCVNMain::UpdateCommandActions()
{
    for (QAction* a : {acMACDelimNone, acMACDelimDash, acMACDelimColon})
        a->setEnabled(true);
    // Without a configured web site there is no manual to open.
    acHelp->setEnabled(!TfmNotifyPopup::ManualPageUrl().isEmpty());
    TNodeObject* node = stMainView->FirstSelected();
    const std::optional<TWebServer> server = node ? WebServerOf(node) : std::nullopt;
    acWebPage->setEnabled(server && server->Port != 0);
}

std::optional<TfmCVNMain::TWebServer> TfmCVNMain::WebServerOf(TNodeObject* node) const
{
    if (const auto* item = dynamic_cast<const TFoundDeviceItem*>(node))
        return TWebServer{item->IP, item->HttpPort};
    return std::nullopt;
}

// ---- commands ----------------------------------------------------------------------

void TfmCVNMain::OpenUrl(const QUrl& url)
{
    // A browser that does not start is not reported.
    QDesktopServices::openUrl(url);
}

void TfmCVNMain::ShowInformation(const QString& text)
{
    ShowMessageBox(isVisible() ? this : nullptr, QMessageBox::Information, QString::fromLatin1(ProductName), text);
}

void TfmCVNMain::acHelpExecute()
{
    const QString page = TfmNotifyPopup::ManualPageUrl();
    if (!page.isEmpty())
        OpenUrl(QUrl(page));
}

QString TfmCVNMain::WebPageUrl(const TIPAddr& ip, std::uint16_t port)
{
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(ip.ToURLString())).arg(port);
}

void TfmCVNMain::acWebPageExecute()
{
    TNodeObject* node = stMainView->FirstSelected();
    if (!node)
        return;
    if (const std::optional<TWebServer> server = WebServerOf(node); server && server->Port != 0)
        OpenUrl(QUrl(WebPageUrl(server->IP, server->Port)));
}

void TfmCVNMain::ChooseMacFormat(int value)
{
    // Stored with the other settings at the next save.
    SetMacSeparator(value);
    stMainView->Invalidate();
}

void TfmCVNMain::acMACDelimNoneExecute()
{
    ChooseMacFormat(0);
}

void TfmCVNMain::acMACDelimDashExecute()
{
    ChooseMacFormat(1);
}

void TfmCVNMain::acMACDelimColonExecute()
{
    ChooseMacFormat(2);
}

void TfmCVNMain::acDarkModeExecute()
{
    // The checked state is the setting; the theme changes at the next start.
    SaveSettings();
    ShowInformation(L("Please restart the app for changes to take effect"));
}

// ---- translation -------------------------------------------------------------------

void TfmCVNMain::TranslateProductTexts()
{
    const QStringList product{QString::fromLatin1(ProductName)};
    acShowApp->setText(LFormat("Show %s", product));
    acShowApp->setToolTip(acShowApp->text());
    acAbout->setText(LFormat("About %s", product));
    acAbout->setToolTip(LFormat("Show info about %s", product));
}

void TfmCVNMain::TranslateForm(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    // Texts given with their English key first, then every other text as shown.
    TfmBaseDialog::TranslateTree(window);
    window->setWindowTitle(L(window->windowTitle()));
    TranslateControl(window);
    for (QObject* child : window->findChildren<QObject*>())
        TranslateControl(child);
    TranslateProductTexts();
}

bool TfmCVNMain::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window appears: it is shown translated.
    if (event->type() == QEvent::Show && !Destroying_ && watched != this && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && TranslatedWhenShown(window))
            TranslateForm(window);
    }
    return QMainWindow::eventFilter(watched, event);
}

}
