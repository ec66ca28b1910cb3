#pragma once
#include <QDialog>
#include <QSize>
#include <QStringList>

class QComboBox;
class QObject;

namespace corvane {

// The base window of the dialog windows: a dialog border the user cannot
// drag, 10 pixels between the border and the controls, centred on its owner
// window when shown (on the screen without one), and translated into the
// current language each time it is about to be shown or hidden.
//
// Texts are given in English through SetCaption/SetItems, which keep the
// English key on the object so that every translation pass starts from it.
class TfmBaseDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int BorderWidth = 10;

    explicit TfmBaseDialog(QWidget* owner);

    void setVisible(bool visible) override;

    // The English text of a window, label, button, check box, group box,
    // action or tab page; shown at once, translated on every pass.
    static void SetCaption(QObject* object, const QString& english);
    // The English text given by SetCaption.
    static QString Caption(const QObject* object);
    // The English item texts of a drop-down list; the selection is kept.
    static void SetItems(QComboBox* combo, const QStringList& english);
    // Translates `root` and every object under it that carries an English key.
    // Nothing else is touched: what the user typed into an edit is data, not
    // a caption, and is never passed through the translation.
    static void TranslateTree(QObject* root);
    // An information box with one OK button, titled with the product's name.
    static void ShowInformation(QWidget* parent, const QString& text);

protected:
    // The client area at 96 pixels per inch; scaled to the screen, and grown
    // when the translated controls need more room.
    void SetClientSize(int width, int height);
    // Runs before every visibility change; translates the whole window.
    virtual void TranslateForm();

private:
    void FitAndCentre();

    QSize ClientSize_;
};

}
