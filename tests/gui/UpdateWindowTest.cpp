// The "Update Found" window and the Qt side of the version check.
#include "gui/QtUpdateUi.h"
#include "gui/UpdateWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace corvane;

namespace {

// Builds the dialog content every test starts from; HeadlineFormat holds a %s that the window
// fills with AppTitle, which gives the headline text checked below.
TUpdateDialogContent Content()
{
    TUpdateDialogContent c;
    c.Title = "Update Found";
    c.HeadlineFormat = "New version of %s is available!";
    c.AppTitle = "Corvane";
    c.NewVersionLabel = "New version";
    c.YourVersionLabel = "Your version";
    c.ButtonText = "Download Now";
    c.RemoteVersion = "2.2.3";
    c.LocalVersion = "2.2.4";
    return c;
}

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheTextsInTheirLayout()
    {
        TUpdateWindow w(Content(), nullptr);
        // Layout sizes are given at 96 DPI, so each expected pixel size is multiplied by this
        // factor; at 144 DPI the scale is 1.5 and the 300 x 220 window becomes 450 x 330.
        const double scale = w.logicalDpiX() / 96.0;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QCOMPARE(w.windowTitle(), QString("Update Found"));
        QVERIFY(w.isModal());
        QCOMPARE(w.Headline()->text(), QString("New version of Corvane is available!"));
        QVERIFY(w.Headline()->font().bold());
        QVERIFY(w.Headline()->wordWrap());
        QCOMPARE(w.NewVersion()->text(), QString("New version: 2.2.3"));
        QCOMPARE(w.YourVersion()->text(), QString("Your version: 2.2.4"));
        QCOMPARE(w.DownloadButton()->text(), QString("Download Now"));

        // Fixed 300 x 220, one spacing unit (10) around and between the parts.
        QCOMPARE(w.size(), QSize(qRound(300 * scale), qRound(220 * scale)));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        const int unit = qRound(10 * scale);
        const QRect button = w.DownloadButton()->geometry();
        QCOMPARE(button.height(), qRound(40 * scale));
        QCOMPARE(button.left(), unit);
        QCOMPARE(button.width(), w.width() - 2 * unit);
        // QRect::bottom() is top + height - 1, so the extra 1 is needed to measure the real gap
        // below the button.
        QCOMPARE(w.height() - button.bottom() - 1, unit);
        QVERIFY(w.YourVersion()->geometry().bottom() < button.top());
        QVERIFY(w.NewVersion()->geometry().bottom() < w.YourVersion()->geometry().top());
        QVERIFY(w.Headline()->geometry().bottom() < w.NewVersion()->geometry().top());

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Two pixels of slack allow for rounding when the window is centred on the screen's
        // available area.
        QVERIFY(qAbs(w.geometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(w.geometry().center().y() - screen.center().y()) <= 2);
    }

    void remoteTextIsShownAsPlainText()
    {
        TUpdateDialogContent content = Content();
        // The remote version is HTML here, to check that a string from outside is shown verbatim
        // rather than rendered.
        content.RemoteVersion = "<h1 style=\"color:red\">Act now</h1><img src=\"x\">";
        TUpdateWindow w(content, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.NewVersion()->textFormat(), Qt::PlainText);
        QCOMPARE(w.NewVersion()->text(), "New version: " + QString::fromStdString(content.RemoteVersion));
        // Drawn as markup, the headline would take far more room than one line of its text.
        QVERIFY(w.NewVersion()->sizeHint().height() <= w.YourVersion()->sizeHint().height());
    }

    void downloadRunsTheActionAndCloses()
    {
        int clicks = 0;
        // The callback counts clicks, so the test can confirm that one press runs the action
        // exactly once.
        TUpdateWindow w(Content(), [&] { ++clicks; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.DownloadButton(), Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // An Accepted result with the window hidden shows that the button both runs the action and
        // accepts the dialog.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
    }

    void qtInterfaceShowsTheModalWindow()
    {
        TQtUpdateUi ui;
        int clicks = 0;
        // ShowUpdateDialog blocks in a modal loop, so the click has to be queued first; the
        // zero-delay timer fires inside that loop, when the window is the active modal widget.
        QTimer::singleShot(0, [] {
            auto* window = qobject_cast<TUpdateWindow*>(QApplication::activeModalWidget());
            QVERIFY(window);
            window->DownloadButton()->click();
        });
        ui.ShowUpdateDialog(Content(), [&] { ++clicks; }); // returns once the window has closed
        QCOMPARE(clicks, 1);
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot as a test.
QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
