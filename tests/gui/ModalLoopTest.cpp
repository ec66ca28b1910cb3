// Work that meets a modal window: hand-overs queued behind one that opens a
// window, and the start-up steps when the first of them opens a box.
#include "GuiTestEnv.h"
#include "base/Language.h"
#include "base/MainThread.h"
#include "core/Database.h"
#include "gui/MainWindow.h"
#include "gui/QtMainThreadDispatcher.h"
#include "gui/SecretStore.h"
#include "net/DhcpThread.h"
#include "net/IfList.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace corvane;

namespace {

class TNoSecrets final : public TSecretStore {
public:
    EResult Read(const std::string&, std::string&, std::string&) override { return EResult::NotFound; }
    EResult Write(const std::string&, const std::string&, std::string&) override { return EResult::Ok; }
};

// A machine without network adapters.
class TNoAdapters final : public TIfList {
protected:
    std::unique_ptr<TIfItem> CreateItem(const std::string&) override { return nullptr; }
};

// The real start-up with the settings window replaced by a note of whether
// a box was still open when it would have opened.
class TStartWindow : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    QStringList* Steps = nullptr;
    void acSettingsExecute() override
    {
        *Steps << (QApplication::activeModalWidget() ? "settings window over a box" : "settings window");
    }

protected:
    bool IsTrayAvailable() const override { return false; }
    std::unique_ptr<TDhcpThread> NewDhcpListener() override { return nullptr; }
    std::unique_ptr<TSecretStore> NewSecretStore() override { return std::make_unique<TNoSecrets>(); }
    std::unique_ptr<TIfList> NewIfList() override { return std::make_unique<TNoAdapters>(); }
    void ShowNotice(const QString&) override {}
};

// Runs `fn` on each modal widget that appears, from the event loop (so also
// inside that widget's own loop).
class TModalWatch {
public:
    explicit TModalWatch(std::function<void(QWidget*)> fn) : Fn_(std::move(fn))
    {
        QObject::connect(&Timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && !modal->property("seen").toBool()) {
                modal->setProperty("seen", true);
                Fn_(modal);
            }
        });
        Timer_.start(10);
    }

private:
    std::function<void(QWidget*)> Fn_;
    QTimer Timer_;
};

} // namespace

class TModalLoopTest : public QObject {
    Q_OBJECT
private slots:
    void handOverBehindAModalWindowRunsWhileItIsOpen();
    void scanSwitchBoxComesBeforeTheFirstRunSettings();
};

void TModalLoopTest::handOverBehindAModalWindowRunsWhileItIsOpen()
{
    // Both are queued before the event loop serves either, as a finished
    // version check and a probe's result can be.
    QStringList order;
    QueueOnMainThread([&] {
        QDialog window;
        window.setWindowTitle("Update Found");
        order << "window opens";
        // The user closes the window once the work behind it is done, or gives up.
        QTimer::singleShot(3000, &window, &QDialog::reject);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            if (order.contains("queued behind"))
                window.accept();
        });
        poll.start(10);
        window.exec();
        order << "window closed";
    });
    QueueOnMainThread([&] { order << "queued behind"; });

    QVERIFY(QTest::qWaitFor([&] { return order.contains("window closed"); }, 10000));
    QCOMPARE(order, (QStringList{"window opens", "queued behind", "window closed"}));
}

void TModalLoopTest::scanSwitchBoxComesBeforeTheFirstRunSettings()
{
    Lang().SetLanguage("English");
    Database().Exec("DELETE FROM CONFIG"); // a first run: no adapter chosen
    Database().WriteValue("AdvDhcpMonitor", false);
    QStringList steps;
    TModalWatch user([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            steps << "box: " + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    TfmCVNMain::TStartOptions options;
    options.Arguments = {"-scan"};
    auto window = TfmCVNMain::Create<TStartWindow>(options);
    window->Steps = &steps;
    window->show();

    QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 10000));
    QCOMPARE(steps, (QStringList{"box: No network adapter is chosen", "settings window"}));
}

CORVANE_GUI_TEST_MAIN(TModalLoopTest)

#include "ModalLoopTest.moc"
