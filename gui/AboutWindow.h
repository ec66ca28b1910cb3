#pragma once
#include "gui/BaseDialog.h"

#include <QString>

class QGroupBox;
class QLabel;

namespace corvane {

// The product's name, version and processor, the maker's copyright notice and
// web address, and a legal notice. A click on the version text opens the
// product's web page (configuration CORVANE_PRODUCT_URL); without one the
// address line is left out and the click does nothing.
class TfmAbout : public TfmBaseDialog {
    Q_OBJECT
public:
    // Lines: product, version and processor; copyright notice; web address.
    static constexpr const char* VersionTemplate = "%s %s [%s]\r\nCopyright \u00A9 2014-%d Quillon\r\n%s";
    static constexpr int CopyrightYear = 2025;

    explicit TfmAbout(QWidget* owner, const QString& webAddress = DefaultWebAddress());

    static QString DefaultWebAddress();
    static QString GetProductVersion();
    static QString ProcessorName();

    void lbVersionClick();

    const QString WebAddress;
    QLabel* imLogo = nullptr;
    QLabel* lbVersion = nullptr;
    QGroupBox* gbInfo = nullptr;
    QLabel* lbInfo = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Seam for tests: the default browser.
    virtual void OpenURL(const QString& url);

private:
    void FormCreate();
};

}
