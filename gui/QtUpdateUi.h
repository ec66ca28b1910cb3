#pragma once
#include "core/UpdateUi.h"

class QWidget;

namespace corvane {

// The version check's user interface drawn with Qt: message boxes, the
// modal update window and the default web browser.
class TQtUpdateUi : public TUpdateUi {
public:
    explicit TQtUpdateUi(QWidget* parent = nullptr) : Parent_(parent) {}

    void ShowMessage(const std::string& text, const std::string& caption, EMessageIcon icon) override;
    void ShowUpdateDialog(const TUpdateDialogContent& content, const std::function<void()>& downloadClick) override;
    void OpenURL(const std::string& url) override;

private:
    QWidget* Parent_;
};

}
