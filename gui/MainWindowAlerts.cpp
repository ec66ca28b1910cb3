// The main window's alert at the end of a scan: sound, program, pop-up and
// e-mail for devices that are not known, and what follows them.
#include "gui/MainWindow.h"

#include "base/Clock.h"
#include "base/OSUtil.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/Hash.h"
#include "gui/ErrorBox.h"
#include "gui/NotifyPopup.h"
#include "gui/Translate.h"
#include "net/Formatter.h"

#include "gui/FoundDeviceItem.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <unordered_set>

namespace corvane {

namespace {

// An unset variable reads as empty text, so an absent relay setting and an empty one look the same
// to the caller.
std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

QString AlertText(std::size_t count)
{
    return LFormat("%s has found %d unrecognised devices!", {QStringLiteral("Corvane"), QString::number(count)});
}

// An empty path means nothing is configured, and a path naming a directory fails the isFile test,
// so neither the sound nor the command is tried.
bool IsExistingFile(const std::string& path)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// Now as text in the locale's short date and long time format.
QString NowText()
{
    // The clock's parts are rebuilt into a QDateTime so that QLocale can format them with the
    // user's date and time patterns.
    const TDateTimeParts p = DecodeDateTime(Now());
    const QDateTime now(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
    const QLocale locale;
    return locale.toString(now, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                    locale.timeFormat(QLocale::LongFormat));
}

// Players that take a sound file as their only argument, best first.
const char* const SoundPlayers[] = {"pw-play", "paplay", "aplay"};

}

TfmCVNMain::TAlertRelay TfmCVNMain::TAlertRelay::FromEnvironment()
{
    // The four variables fill host, user name, key and sender in that order; any that is unset is
    // left empty.
    return {EnvText("CORVANE_RELAY_HOST"), EnvText("CORVANE_RELAY_USER"), EnvText("CORVANE_RELAY_KEY"),
            EnvText("CORVANE_RELAY_SENDER")};
}

std::optional<TfmCVNMain::TAlertDevice> TfmCVNMain::AlertDeviceOf(TNodeObject* node) const
{
    // Only rows that are found devices yield an alert device; any other kind of node gives
    // nullopt, so every caller skips it.
    if (const auto* item = dynamic_cast<const TFoundDeviceItem*>(node))
        return TAlertDevice{node, item->MAC, item->IP, item->HostName};
    return std::nullopt;
}

std::vector<TfmCVNMain::TAlertDevice> TfmCVNMain::UnknownDevices() const
{
    // A filter on the list must not hide a stranger from the alert.
    std::vector<TNodeObject*> rows = stMainView->VisibleNodes();
    // Visible rows come first in their shown order; the set keeps them from being added a second
    // time when root nodes hidden by the filter are appended.
    const std::unordered_set<TNodeObject*> shown(rows.begin(), rows.end());
    for (int i = 0; i < stMainView->RootNodeCount(); ++i)
        if (TNodeObject* node = stMainView->NodeAt(i); !shown.contains(node))
            rows.push_back(node);

    std::vector<TAlertDevice> unknown;
    for (TNodeObject* node : rows)
        if (auto device = AlertDeviceOf(node); device && !DeviceList().GetOrAdd(device->MAC).Known)
            unknown.push_back(std::move(*device));
    return unknown;
}

std::string TfmCVNMain::AlertMailLine(const TAlertDevice& device) const
{
    // Names come from the network: one plain line, tabs and breaks flattened.
    std::string name = device.HostName;
    // The fields are tab-separated and each device takes one line, so "tv\nroom" becomes "tv room"
    // rather than splitting the line or shifting the columns.
    for (char& c : name)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    // The fields are IP, MAC in the current separator format, local time and host name.
    return device.IP.ToString() + '\t' + Formatter().FormatMAC(device.MAC) + '\t' + NowText().toStdString() + '\t' +
           name;
}

void TfmCVNMain::AlertUnknownDevices()
{
    const std::vector<TAlertDevice> unknown = UnknownDevices();
    // With no unknown device there is no sound, no command, no pop-up and no e-mail.
    if (unknown.empty())
        return;

    PlayAlertSound();
    RunAlertCommand();
    const QString text = AlertText(unknown.size());

    // OnClose is cleared before closing so that replacing an old pop-up does not restore the
    // window and select a row as a user's close would; only the new pop-up stays open.
    for (TfmNotifyPopup* old : findChildren<TfmNotifyPopup*>(Qt::FindDirectChildrenOnly)) {
        old->OnClose = nullptr;
        old->close();
    }

    auto* popup = new TfmNotifyPopup(this, ilDevices);
    popup->OnClose = [this](TfmNotifyPopup* sender) { NotifyPopupClose(sender); };
    // The pop-up is centred on the main window when it is on screen, otherwise on the screen's
    // free area. For example, an area of 0,0 by 1920x1080 has centre (959,539), so a 400x200
    // pop-up moves to (759,439). With no screen, the pop-up's own rectangle is used and it stays
    // where it is.
    const QRect area = isVisible() && !isMinimized()
                           ? frameGeometry()
                           : (screen() ? screen()->availableGeometry() : QRect(popup->pos(), popup->size()));
    popup->move(area.center() - QPoint(popup->width() / 2, popup->height() / 2));
    popup->SetTitle(text);
    for (const TAlertDevice& device : unknown)
        popup->AddDevice(QString::fromStdString(device.IP.ToString()),
                         QString::fromStdString(Formatter().FormatMAC(device.MAC)));
    popup->show();

    // Without a relay, automatic settings are off (the settings window shows so).
    const bool relay = AdvAutoSmtp && AlertRelay.Available();
    // Mail needs to be enabled, to have recipients, and to have either the relay or a configured
    // server.
    if (!AdvEnableMail || AdvRecipients.empty() || (!relay && AdvMailServer.empty()))
        return;
    try {
        TTaggedLines body;
        for (const TAlertDevice& device : unknown) {
            // With e-mail once, devices already mailed are left out, so the subject counts only
            // the devices in this body and may be lower than the pop-up's count.
            if (AdvEmailOnce && DeviceList().GetOrAdd(device.MAC).Emailed)
                continue;
            // The tag lets AlertMailDone find each mailed device again from its line.
            body.push_back({AlertMailLine(device), DeviceTagHash(device.MAC)});
        }
        if (body.empty())
            return;
        const std::string subject =
            "[" + OSServices().GetComputerName() + "] " + AlertText(body.size()).toStdString();

        // The send finishes later; if the window is gone by then, the QPointer is null and the
        // result is dropped.
        QPointer<TfmCVNMain> self(this);
        auto done = [self](bool success, const std::string& error, const TTaggedLines& lines) {
            if (self)
                self->AlertMailDone(success, error, lines);
        };
        TMailSettings settings;
        if (relay) {
            // The relay always uses StartTLS, while the user's own server uses the connection type
            // the user chose.
            settings = {AlertRelay.Server, AlertRelay.Sender, AlertRelay.UserName, AlertRelay.Key,
                        static_cast<std::uint8_t>(EMailConnection::StartTLS), {}};
        } else {
            settings = {AdvMailServer, AdvMailSender, AdvMailUserName, AdvMailPassword, AdvMailConnection, {}};
        }
        SendAlertMail(body, subject, AdvRecipients, settings, std::move(done));
    } catch (...) {
        // The e-mail is a bonus on top of the alert on screen: its failures stay quiet.
    }
}

void TfmCVNMain::PlayAlertSound()
{
    if (!IsExistingFile(GenSoundAlert))
        return;
    // Players are tried in list order, and only the first one found on the search path is started.
    for (const char* player : SoundPlayers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (program.isEmpty())
            continue;
        QString error;
        StartDetachedProcess(program, {QString::fromStdString(GenSoundAlert)}, error);
        // The loop returns here even if that player failed to start; the error is not shown.
        return;
    }
}

void TfmCVNMain::RunAlertCommand()
{
    if (!IsExistingFile(GenExecCommand))
        return;
    const QString path = QString::fromStdString(GenExecCommand);
    QString error;
    // The command is run with no arguments, and a failure to start it is reported together with
    // its path.
    if (!StartDetachedProcess(path, {}, error))
        ShowAlertError(path + QStringLiteral("\n\n") + error, QStringLiteral("Corvane"));
}

void TfmCVNMain::AlertMailDone(bool success, const std::string& errorMessage, const TTaggedLines& body)
{
    if (!success) {
        ShowAlertError(L("E-mail sending failed") + QStringLiteral("\n\n") + QString::fromStdString(errorMessage), {});
        return;
    }
    // Emailed flags are set only in e-mail-once mode, since otherwise every alert mails again.
    if (!AdvEmailOnce)
        return;
    Guarded(this, [&] {
        for (const TTaggedLine& line : body)
            for (const auto& [mac, item] : DeviceList())
                if (!item->Known && !item->Emailed && DeviceTagHash(mac) == line.Tag) {
                    item->Emailed = true;
                    Database().SaveDevice(*item);
                }
    });
}

void TfmCVNMain::NotifyPopupClose(TfmNotifyPopup*)
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    acShowApp->trigger();
    // A zero-delay timer runs the selection on the next pass of the event loop, after the show
    // action has been handled.
    QTimer::singleShot(0, this, [this] { SelectFirstUnknown(); });
}

void TfmCVNMain::SelectFirstUnknown()
{
    // Only visible rows are searched, and the first unknown one in list order is selected.
    for (TNodeObject* node : stMainView->VisibleNodes())
        if (auto device = AlertDeviceOf(node); device && !DeviceList().GetOrAdd(device->MAC).Known) {
            stMainView->SelectNode(node, true);
            return;
        }
}

bool TfmCVNMain::StartDetachedProcess(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // All three standard streams go to the null device, so the detached child neither reads nor
    // writes this program's streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached start leaves the child running after this QProcess object is destroyed on return.
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

void TfmCVNMain::SendAlertMail(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                               const TMailSettings& settings, TSendMailDoneEvent onDone)
{
    SendMailAsync(body, subject, recipients, settings, std::move(onDone));
}

void TfmCVNMain::ShowAlertError(const QString& text, const QString& caption)
{
    // Over the alert pop-up when one is open: it stays on top of every window.
    ShowMessageBox(isVisible() ? this : nullptr, QMessageBox::Critical, caption, text);
}

}
