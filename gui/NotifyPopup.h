#pragma once
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace corvane {

class TLazVirtualStringTree;
class TNodeObject;

// The alert pop-up: lists the unknown devices of the last scan above OK and
// Help. It stays on top of every window and frees itself when it closes.
class TfmNotifyPopup : public QDialog {
    Q_OBJECT
public:
    // images: the owner's device images; every row shows image 1 (unknown device).
    TfmNotifyPopup(QWidget* owner, QList<QIcon> images);
    ~TfmNotifyPopup() override;

    void SetTitle(const QString& text);
    // Sets the IP text of the line named macText, appending the line when there is none.
    void AddDevice(const QString& ipText, const QString& macText);

    // Runs when the pop-up closes (OK, Cancel, the close box); clear it to close silently.
    std::function<void(TfmNotifyPopup* sender)> OnClose;

    // Name (MAC text) and value (IP text) lines in the order first added.
    std::vector<std::pair<QString, QString>> Devices;

    QLabel* lbTitle = nullptr;
    TLazVirtualStringTree* stMainView = nullptr;
    QDialogButtonBox* bpOkayCancel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* CancelButton = nullptr;

    QString stMainViewGetText(TNodeObject* node, int column) const;
    int stMainViewGetImageIndex(TNodeObject* node, int column) const;
    void OKButtonClick();
    void CancelButtonClick();
    void HelpButtonClick();

    // The online manual; empty when no web site is configured (CORVANE_WEB_URL unset).
    static QString ManualPageUrl();

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose
    // Escape closes like the close box.
    void reject() override;

private:
    void FormShow();
};

}
