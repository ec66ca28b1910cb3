#pragma once
#include "core/UpdateUi.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace corvane {

// The "Update Found" window of the version check: the application icon beside
// a bold headline, the remote and the local version, and a full-width
// download button that runs the given action and closes the window. Fixed
// size 300 x 220 at 96 pixels per inch, centred on the screen.
class TUpdateWindow : public QDialog {
    Q_OBJECT
public:
    TUpdateWindow(const TUpdateDialogContent& content, std::function<void()> downloadClick,
                  QWidget* parent = nullptr);

    QLabel* Headline() const { return lbHeadline_; }
    QLabel* NewVersion() const { return lbNewVersion_; }
    QLabel* YourVersion() const { return lbYourVersion_; }
    QPushButton* DownloadButton() const { return btDownload_; }

private:
    void DownloadClicked();

    std::function<void()> DownloadClick_;
    QLabel* lbHeadline_;
    QLabel* lbNewVersion_;
    QLabel* lbYourVersion_;
    QPushButton* btDownload_;
};

}
