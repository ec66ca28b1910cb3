#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace corvane {

// A file-name edit with a browse button; the browse dialog accepts only a
// file that exists.
class TFileNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString& name);
    // The browse dialog's filter, e.g. "Audio files (*.wav *.mp3)"; empty: all files.
    void SetFilter(const QString& filter) { Filter_ = filter; }
    const QString& Filter() const { return Filter_; }
    void Browse();

    QLineEdit* Edit() const { return Edit_; }
    QToolButton* BrowseButton() const { return Browse_; }

private:
    QLineEdit* Edit_;
    QToolButton* Browse_;
    QString Filter_;
};

}
