/*
 * Implements the base dialog's translation and placement. English texts are stored as dynamic
 * properties on each object, and every translation pass walks the object tree and shows L() of the
 * stored key, so repeated passes never translate an already translated text. setVisible runs a
 * pass on each visibility change. Each time the window goes from hidden to shown, it also scales
 * the client size to the screen's DPI, fixes the window to that size and centres it over the owner
 * or the screen.
 */
#include "gui/BaseDialog.h"
#include "gui/ErrorBox.h"
#include "gui/Translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

namespace corvane {

namespace {

// Names of the dynamic properties; their values are the English texts.
constexpr const char* CaptionKey = "corvaneCaption";
constexpr const char* ItemsKey = "corvaneItems";

void ShowCaption(QObject* object, const QString& text)
{
    // The first matching kind wins; an object of any other kind keeps its key but shows nothing.
    if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
        widget->setWindowTitle(text);
    // A tab page's caption is its tab's text, set by its tab widget's pass.
}

void TranslateObject(QObject* object)
{
    // An object without a key keeps its current caption.
    const QVariant caption = object->property(CaptionKey);
    if (caption.isValid())
        ShowCaption(object, L(caption.toString()));
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        const QStringList items = combo->property(ItemsKey).toStringList();
        // Only as many items as both lists have; any extra items on either side keep their text.
        for (int i = 0; i < std::min<int>(combo->count(), items.size()); ++i)
            combo->setItemText(i, L(items[i]));
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // A page's key becomes its tab's text, because the page itself shows no caption.
            const QVariant page = tabs->widget(i)->property(CaptionKey);
            if (page.isValid())
                tabs->setTabText(i, L(page.toString()));
        }
    }
}

} // namespace

TfmBaseDialog::TfmBaseDialog(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    setSizeGripEnabled(false);
}

void TfmBaseDialog::SetCaption(QObject* object, const QString& english)
{
    object->setProperty(CaptionKey, english);
    ShowCaption(object, english);
}

QString TfmBaseDialog::Caption(const QObject* object)
{
    return object->property(CaptionKey).toString();
}

void TfmBaseDialog::SetItems(QComboBox* combo, const QStringList& english)
{
    combo->setProperty(ItemsKey, english);
    // The index is kept where possible: index 2 of a five-item list stays 2 when three or more
    // items are given, and becomes -1 when only two are.
    const int selected = combo->currentIndex();
    combo->clear();
    combo->addItems(english);
    combo->setCurrentIndex(selected < combo->count() ? selected : -1);
}

void TfmBaseDialog::TranslateTree(QObject* root)
{
    TranslateObject(root);
    // findChildren searches recursively, so every object under the root is covered.
    for (QObject* child : root->findChildren<QObject*>())
        TranslateObject(child);
}

void TfmBaseDialog::ShowInformation(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, QMessageBox::Information, QApplication::applicationDisplayName(), text);
}

void TfmBaseDialog::TranslateForm()
{
    TranslateTree(this);
}

void TfmBaseDialog::SetClientSize(int width, int height)
{
    ClientSize_ = QSize(width, height);
}

void TfmBaseDialog::setVisible(bool visible)
{
    // A pass runs only on a real change, so a repeated show or hide does not translate again.
    if (visible != isVisible())
        TranslateForm();
    // Fitting comes after translation, so the sizes allow for the translated texts.
    if (visible && !isVisible())
        FitAndCentre();
    QDialog::setVisible(visible);
}

void TfmBaseDialog::FitAndCentre()
{
    if (ClientSize_.isValid()) {
        // At 144 dpi the scale is 1.5, so a client width of 850 becomes 1275.
        const double scale = logicalDpiX() / 96.0;
        QSize size(qRound(ClientSize_.width() * scale), qRound(ClientSize_.height() * scale));
        if (layout())
            size = size.expandedTo(layout()->totalMinimumSize() +
                                   QSize(2 * BorderWidth, 2 * BorderWidth));
        setFixedSize(size);
    } else {
        // Without a client size, the layout's size hint decides the size.
        adjustSize();
        setFixedSize(size());
    }
    // The frame is not known before the first show; the client area centres instead.
    QRect area;
    // A hidden owner has no useful frame, so the screen is used instead.
    if (const QWidget* owner = parentWidget(); owner && owner->isVisible())
        area = owner->window()->frameGeometry();
    else if (const QScreen* display = screen() ? screen() : QApplication::primaryScreen())
        area = display->availableGeometry();
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

}
